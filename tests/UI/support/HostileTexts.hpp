#pragma once
// Texts a hostile colleague or server can put into any synced field, and the
// check that a message box shows such a text as it stands: every label of the
// box plain, no live link, and no image read (a rich-text label would grow to
// the probe image's 2400 pixels).
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

namespace brevanto::ui::test {

inline constexpr int kHostileProbeImageSide = 2400;

// Writes the probe image into `folder` and returns its path.
inline QString writeHostileProbeImage(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("probe.png"));
    QImage image(kHostileProbeImageSide, kHostileProbeImageSide, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path);
    return path;
}

// The texts; the probe image is named by the second one.
inline QStringList hostileTexts(const QString& probeImagePath) {
    return {
        QStringLiteral("<b>vet</b> <font color=red>rood</font>"),
        QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(probeImagePath).toString()),
        QStringLiteral("<a href=https://x>klik hier</a>"),
        QStringLiteral("Offerte \u202Efdp.exe"),
        QStringLiteral("<b>lang</b> ").repeated(2000),
        QStringLiteral("<img src=file:///dev/zero>"),
    };
}

// What a person types or pastes into a field: numbers no field can hold or
// multiply, the forms of a number people get wrong, a 5,000-character text,
// right-to-left text, emoji, NUL and a pasted block of lines.
inline QStringList hostileTypedTexts() {
    return {
        QStringLiteral("99999999999999999999"),
        QStringLiteral("9223372036854775807"),
        QStringLiteral("-9223372036854775808"),
        QStringLiteral("90000000000000000"),
        QStringLiteral("1000000000"),
        QStringLiteral(",50"),
        QStringLiteral("1e30"),
        QStringLiteral("-1e30"),
        QStringLiteral("1.000.000,999"),
        QStringLiteral("0,0000001"),
        QStringLiteral("-0"),
        QStringLiteral("NaN"),
        QStringLiteral("inf"),
        QStringLiteral("\u0663\u0664\u0665"),
        QStringLiteral("31-02-2026"),
        QStringLiteral("x").repeated(5000),
        QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u202Eabc\u202C \u05E9\u05DC\u05D5\u05DD"),
        QStringLiteral("\U0001F600\U0001F44D\U0001F3FD \U0001F1F3\U0001F1F1"),
        QString::fromUtf8("a\0b", 3),
        QStringLiteral("regel 1\nregel 2\r\n\tregel 3;\"aanhalingstekens\";1.234,56\n"),
        QStringLiteral("'; DROP TABLE invoices; --"),
        QStringLiteral("%s%n%x{}"),
        QStringLiteral("../../../etc/passwd"),
        QStringLiteral(" "),
    };
}

// Whether every label of `box` is plain, links none and stays small, and
// whether `expected` shows literally in its text or informative text.
inline ::testing::AssertionResult showsLiterally(QMessageBox* box, const QString& expected) {
    if (!box) return ::testing::AssertionFailure() << "no message box";
    if (box->textFormat() != Qt::PlainText) return ::testing::AssertionFailure() << "the box's text is not plain";
    bool found = false;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        const QString name = label->objectName();
        if (label->textFormat() != Qt::PlainText)
            return ::testing::AssertionFailure() << name.toStdString() << " is not plain text";
        if (label->openExternalLinks())
            return ::testing::AssertionFailure() << name.toStdString() << " opens links";
        if (expected.contains(QStringLiteral("<img")) && label->sizeHint().height() >= kHostileProbeImageSide / 2)
            return ::testing::AssertionFailure() << name.toStdString() << " grew to an image";
        if (label->text().contains(expected)) found = true;
    }
    if (!found) return ::testing::AssertionFailure() << "the text is not shown as it stands";
    return ::testing::AssertionSuccess();
}

}  // namespace brevanto::ui::test
