// The baseline of the start-up measured from outside: a bare Qt main window
// of the client's size, shown and painted, with the same first-paint mark
// (BREVANTO_FIRST_PAINT_MARK) the client prints. Runs until it is ended.
#include <QApplication>
#include <QMainWindow>

#include "UI/FirstPaintMark.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    brevanto::ui::FirstPaintMark::installIfAsked();
    QMainWindow window;
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("bareCentral"));
    window.setCentralWidget(central);
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
