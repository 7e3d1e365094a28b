// The safe forms beside them: nothing here is reported.
void fill(QWidget* widget, QComboBox* box, QTabWidget* tabs, const Customer& customer) {
    // What's-this help and tooltips can read their text as markup, so the name passes through
    // ui::plainToolTip first.
    widget->setWhatsThis(ui::plainToolTip(q(customer.name)));
    // Tags are meant here: the text is a literal with no customer data in it.
    widget->setToolTip(QStringLiteral("<b>Klant</b>"));
    widget->setToolTip(QStringLiteral("Klant ") + ui::plainToolTip(q(customer.name)));
    box->setItemData(0, ui::plainToolTip(q(customer.name)), Qt::ToolTipRole);
    // UserRole holds data for the code and is not drawn by the standard views, so the id goes in
    // as it is.
    box->setItemData(0, q(customer.id), Qt::UserRole);
    tabs->setTabToolTip(0, QStringLiteral("Facturen"));
    QLabel probe;
    // With PlainText set, QLabel shows tags as characters instead of detecting rich text in the
    // name.
    probe.setTextFormat(Qt::PlainText);
    probe.setText(q(customer.name));
    auto* plain = new ui::TokenLabel(q(customer.name), Style::bodyMd, Colors::fg);
    plain->setText(q(customer.name));
}

QVariant Model::data(const QModelIndex& index, int role) const {
    if (role == Qt::ToolTipRole) return ui::plainToolTip(q(rows_[index.row()].name));
    switch (role) {
    case Qt::ToolTipRole:
    case Qt::WhatsThisRole: return QStringLiteral("Klant");
    default: return {};
    }
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? QStringLiteral("Naam") : QStringLiteral("Bedrag");
}

QString ask(QWidget* parent, QMessageBox* box) {
    box->setDetailedText(QStringLiteral("Probeer het later opnieuw."));
    return QInputDialog::getText(parent, QStringLiteral("Naam"), QStringLiteral("Nieuwe naam"), QLineEdit::Normal);
}
