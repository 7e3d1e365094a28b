// The tooltip role held in a variable, set with a text from outside.
void fill(QStandardItemModel& model, const QModelIndex& index, const Customer& customer) {
    const int role = Qt::ToolTipRole;
    model.setData(index, q(customer.name), role);
}
