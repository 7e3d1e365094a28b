#pragma once
// A stack of screens with a back row: the root stays, pushed screens come on
// top and "Terug" pops them. Screens find their stack with NavigationStack::of.
#include <QWidget>
#include <functional>
#include <map>
#include <string>

class QPushButton;
class QStackedWidget;

namespace brevanto {

namespace ui {
class OneLineLabel;
}

class NavigationStack final : public QWidget {
    Q_OBJECT
public:
    explicit NavigationStack(QWidget* root, QWidget* parent = nullptr);

    // The stack takes `screen`; popping it deletes it.
    void push(QWidget* screen, const QString& title);
    void pop();
    // "Terug": the top screen's leave guard decides, else it is popped.
    void goBack();
    // A pushed screen that asks before "Terug" leaves it (unsaved changes):
    // `guard` is handed the way to leave and calls it once the user agrees.
    void setLeaveGuard(QWidget* screen, std::function<void(std::function<void()> leave)> guard);
    // The window closes (the program quits): a top screen with a leave guard
    // is asked as "Terug" asks it, and `leave` runs once the user agrees;
    // false, with nothing asked, when the top screen has no guard.
    bool askToLeaveTop(std::function<void()> leave);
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
    ui::OneLineLabel* title_;
    std::map<QWidget*, std::function<void(std::function<void()>)>> guards_;
};

}  // namespace brevanto
