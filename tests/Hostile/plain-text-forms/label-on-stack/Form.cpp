// A label made on the stack and handed a text from outside.
int measure(const Customer& customer) {
    QLabel probe;
    probe.setText(q(customer.name));
    return probe.sizeHint().width();
}
