/*
 * Grabs widgets as images in either appearance by switching the one shared Theme, letting Qt's
 * event queue run, and then painting. grab runs grabIn once per appearance, and grabMainScreen
 * adds a second pass that draws through renderAt at twice the pixels. The appearance is global
 * state, so both put light back and settle again, whereas grabIn leaves the appearance it was
 * given.
 */
#include "UI/support/ScreenTest.hpp"

#include <QApplication>
#include <QWidget>

#include "UI/Theme.hpp"

namespace brevanto::ui::test {

std::filesystem::path ScreenTest::grabDirectory() { return BREVANTO_GRAB_DIR; }

void ScreenTest::settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        // processEvents does not deliver deferred deletes, so they are sent by name; without this
        // a widget dropped with deleteLater would live on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void ScreenTest::SetUp() { Theme::instance().setAppearance(Appearance::light); }

QImage ScreenTest::grabIn(QWidget& widget, Appearance appearance, const std::string& name) {
    Theme::instance().setAppearance(appearance);
    if (!widget.isVisible()) widget.show();
    settle();
    widget.repaint();
    QImage image = widget.grab().toImage();
    if (!name.empty()) {
        std::filesystem::create_directories(grabDirectory());
        const auto path = grabDirectory() / (name + ".png");
        image.save(QString::fromStdString(path.string()), "PNG");
    }
    return image;
}

Grabs ScreenTest::grab(QWidget& widget, const std::string& name) {
    Grabs grabs;
    grabs.light = grabIn(widget, Appearance::light, name + "-light");
    grabs.dark = grabIn(widget, Appearance::dark, name + "-dark");
    Theme::instance().setAppearance(Appearance::light);
    settle();
    return grabs;
}

QImage ScreenTest::renderAt(QWidget& widget, qreal devicePixelRatio) {
    // A 400 by 300 widget at ratio 2 needs 800 by 600 pixels; the ratio set on the image keeps
    // render working in widget coordinates.
    QImage image((QSizeF(widget.size()) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image);
    return image;
}

Grabs ScreenTest::grabMainScreen(QWidget& widget, const std::string& name) {
    Grabs grabs = grab(widget, name);
    std::filesystem::create_directories(grabDirectory());
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        Theme::instance().setAppearance(appearance);
        settle();
        const std::string file = name + (appearance == Appearance::light ? "-light@2x.png" : "-dark@2x.png");
        renderAt(widget, 2.0).save(QString::fromStdString((grabDirectory() / file).string()), "PNG");
    }
    Theme::instance().setAppearance(Appearance::light);
    settle();
    return grabs;
}

}  // namespace brevanto::ui::test
