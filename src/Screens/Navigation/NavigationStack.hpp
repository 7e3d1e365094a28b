#pragma once
// A stack of screens with a back row: the root stays, pushed screens come on
// top and "Terug" pops them. Screens find their stack with NavigationStack::of.
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace brevanto {

class NavigationStack final : public QWidget {
    Q_OBJECT
public:
    explicit NavigationStack(QWidget* root, QWidget* parent = nullptr);

    // The stack takes `screen`; popping it deletes it.
    void push(QWidget* screen, const QString& title);
    void pop();
    int depth() const;
    QWidget* top() const;
    // The nearest stack that holds `widget`, or none.
    static NavigationStack* of(QWidget* widget);

signals:
    void popped();

private:
    QStackedWidget* pages_;
    QWidget* backRow_;
    QPushButton* back_;
    QLabel* title_;
};

}  // namespace brevanto
