// The tooltip case written before the display case, falling through to its text.
QVariant Model::data(const QModelIndex& index, int role) const {
    switch (role) {
    case Qt::ToolTipRole:
    case Qt::DisplayRole: return q(rows_[index.row()].name);
    default: return {};
    }
}
