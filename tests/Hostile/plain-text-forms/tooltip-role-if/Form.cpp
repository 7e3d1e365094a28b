// A model answering its tooltip in an if with a text from outside.
QVariant Model::data(const QModelIndex& index, int role) const {
    if (role == Qt::ToolTipRole) return q(rows_[index.row()].name);
    return {};
}
