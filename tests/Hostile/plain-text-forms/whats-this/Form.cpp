// A text from outside handed to a "What's this?" help, which reads markup.
void show(QWidget* widget, const Customer& customer) { widget->setWhatsThis(q(customer.name)); }
