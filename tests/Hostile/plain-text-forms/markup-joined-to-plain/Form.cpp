// Markup of the code joined to a plain text: the whole is read as markup.
void fill(QWidget* widget, const Customer& customer) {
    widget->setToolTip(QStringLiteral("<b>Klant</b> ") + ui::plainToolTip(q(customer.name)));
}
