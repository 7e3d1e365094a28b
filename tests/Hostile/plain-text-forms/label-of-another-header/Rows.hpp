// A label member declared in a header of its own.
struct RowWidgets {
    QLabel* customerName = nullptr;
};
