// An input dialog whose label names a customer.
QString ask(QWidget* parent, const Customer& customer) {
    return QInputDialog::getText(parent, QStringLiteral("Naam"), q(customer.name), QLineEdit::Normal);
}
