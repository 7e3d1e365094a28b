// A model's "What's this?" role answered with a text from outside.
QVariant Rows::data(const QModelIndex& index, int role) const {
    switch (role) {
    case Qt::WhatsThisRole: return q(rows_[index.row()].name);
    default: return {};
    }
}
