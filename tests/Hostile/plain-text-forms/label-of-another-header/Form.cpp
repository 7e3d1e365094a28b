// The label of another file's header handed a text from outside.
#include "Rows.hpp"
void fill(RowWidgets& made, const Customer& customer) { made.customerName->setText(q(customer.name)); }
