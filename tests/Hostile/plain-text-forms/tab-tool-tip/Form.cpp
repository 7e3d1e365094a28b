// A tab's tooltip set with a text from outside.
void fill(QTabWidget* tabs, const Customer& customer) { tabs->setTabToolTip(0, q(customer.name)); }
