// A label made by std::make_unique with a text from outside.
std::unique_ptr<QLabel> make(const Customer& customer) { return std::make_unique<QLabel>(q(customer.name)); }
