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
