#pragma once
// The screen-test harness: a GoogleTest main that runs a QApplication
// offscreen (Fusion under the design system's style, scale factor 1, the
// carried fonts registered, light appearance), and grabs of a widget in both
// appearances written as PNG files under the build tree for a person to see.
#include <QColor>
#include <QImage>
#include <QString>

#include <ostream>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "UI/Appearance.hpp"

class QWidget;

// Readable QString values in GoogleTest messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QColor& color, std::ostream* os) { *os << color.name(QColor::HexArgb).toStdString(); }

namespace brevanto::ui::test {

struct Grabs {
    QImage light;
    QImage dark;
};

// A fixture that starts every test in the light appearance.
class ScreenTest : public ::testing::Test {
public:
    // Renders the widget (shown offscreen and laid out first) in the light and
    // the dark appearance, writes <build>/grabs/<name>-light.png and
    // <name>-dark.png, and returns both images for sampling. The appearance is
    // light again afterwards.
    static Grabs grab(QWidget& widget, const std::string& name);
    // One appearance only; written as <name>.png when a name is given.
    static QImage grabIn(QWidget& widget, Appearance appearance, const std::string& name = {});
    // A main screen: light and dark (as grab) and both again at device pixel
    // ratio 2 (<name>-light@2x.png, <name>-dark@2x.png), as a HiDPI screen
    // draws it. The appearance is light again afterwards.
    static Grabs grabMainScreen(QWidget& widget, const std::string& name);
    // The widget drawn at a device pixel ratio, in the appearance now.
    static QImage renderAt(QWidget& widget, qreal devicePixelRatio);
    // Where grabs are written.
    static std::filesystem::path grabDirectory();
    // Runs posted events (layouts, deferred deletes) until none are left.
    static void settle();

protected:
    void SetUp() override;
};

}  // namespace brevanto::ui::test
