// A combo box item's tooltip set with a text from outside.
void fill(QComboBox* box, const Customer& customer) { box->setItemData(0, q(customer.name), Qt::ToolTipRole); }
