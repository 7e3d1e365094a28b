// Message boxes and tooltips with hostile synced texts: markup, links, images
// on the local disk (an endless one too), very long texts and direction
// overrides all show as the letters they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "UI/PlainMessageBox.hpp"
#include "UI/support/HostileTexts.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui::test {
namespace {

struct PlainMessageBoxTest : ScreenTest {
    QTemporaryDir folder;
    QString probe;
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        probe = writeHostileProbeImage(folder.path());
    }
};

TEST_F(PlainMessageBoxTest, EveryPartOfABoxShowsAHostileTextLiterally) {
    for (const QString& hostile : hostileTexts(probe)) {
        SCOPED_TRACE(hostile.left(60).toStdString());
        // A title and a text with the hostile part, then an informative text of it.
        auto* box = plainMessageBox(QMessageBox::Warning, hostile, QStringLiteral("Verwijderen: ") + hostile,
                                    QMessageBox::NoButton, nullptr);
        setPlainInformativeText(box, QStringLiteral("\"%1\" gaat naar de prullenbak.").arg(hostile));
        box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
        box->show();
        ScreenTest::settle();
        EXPECT_EQ(box->informativeText(), QStringLiteral("\"%1\" gaat naar de prullenbak.").arg(hostile));
        EXPECT_TRUE(showsLiterally(box, QStringLiteral("Verwijderen: ") + hostile));
        EXPECT_TRUE(showsLiterally(box, QStringLiteral("\"%1\" gaat naar de prullenbak.").arg(hostile)));
        // A link would be followed from a label that reaches links.
        for (QLabel* label : box->findChildren<QLabel*>())
            EXPECT_FALSE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse) << label->objectName().toStdString();
        delete box;
    }
}

TEST_F(PlainMessageBoxTest, AnInformativeTextChangedLaterOrOnABoxMadeEmptyStaysPlain) {
    auto* box = plainMessageBox(nullptr);
    box->setText(QStringLiteral("<b>Fout</b>"));
    setPlainInformativeText(box, QStringLiteral("eerst"));
    // Qt drops its informative label on an empty text and makes a new one after.
    setPlainInformativeText(box, QString());
    setPlainInformativeText(box, QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(probe).toString()));
    box->show();
    ScreenTest::settle();
    EXPECT_TRUE(showsLiterally(box, QStringLiteral("<img src=")));
    EXPECT_TRUE(showsLiterally(box, QStringLiteral("<b>Fout</b>")));
    delete box;
}

// Only a deliberate press deletes: Return and Escape both choose "Annuleren",
// also after Tab moved the focus away and back.
TEST_F(PlainMessageBoxTest, ADestructiveQuestionRunsOnlyWhatItsAnswerAsksFor) {
    QWidget parent;
    parent.show();
    enum class Answer { clickDestructive, clickCancel, returnKey, returnOnDestructive, escapeKey, spaceOnDestructive };
    for (const Answer answer : {Answer::clickDestructive, Answer::clickCancel, Answer::returnKey,
                                Answer::returnOnDestructive, Answer::escapeKey, Answer::spaceOnDestructive}) {
        SCOPED_TRACE(static_cast<int>(answer));
        int confirmed = 0;
        int declined = 0;
        QPointer<QMessageBox> box = askDestructive(
            &parent,
            {QStringLiteral("<b>Weg?</b>"), QString(), QStringLiteral("<i>Niet terug te halen</i>"),
             QStringLiteral("Verwijderen"), QStringLiteral("Annuleren")},
            [&] { ++confirmed; }, [&] { ++declined; });
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), QStringLiteral("<b>Weg?</b>"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        QAbstractButton* yes = nullptr;
        QAbstractButton* no = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole) yes = button;
            if (box->buttonRole(button) == QMessageBox::RejectRole) no = button;
        }
        ASSERT_TRUE(yes && no);
        EXPECT_EQ(yes->text(), QStringLiteral("Verwijderen"));
        EXPECT_EQ(box->defaultButton(), no);
        EXPECT_EQ(box->escapeButton(), no);
        settle();
        const bool confirms = answer == Answer::clickDestructive || answer == Answer::spaceOnDestructive;
        switch (answer) {
        case Answer::clickDestructive: yes->click(); break;
        case Answer::clickCancel: no->click(); break;
        case Answer::returnKey:
            EXPECT_EQ(QApplication::focusWidget(), no);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box.data(), Qt::Key_Return);
            break;
        case Answer::returnOnDestructive:
            // Return is never a press of the destructive button, not even with the focus on it.
            yes->setFocus(Qt::TabFocusReason);
            QTest::keyClick(yes, Qt::Key_Return);
            break;
        case Answer::escapeKey: QTest::keyClick(box, Qt::Key_Escape); break;
        case Answer::spaceOnDestructive:
            yes->setFocus(Qt::TabFocusReason);
            QTest::keyClick(yes, Qt::Key_Space);
            break;
        }
        settle();
        EXPECT_EQ(confirmed, confirms ? 1 : 0);
        EXPECT_EQ(declined, confirms ? 0 : 1);
        EXPECT_FALSE(box) << "the box deletes itself when it closes";
    }
}

TEST_F(PlainMessageBoxTest, ATooltipShowsItsTextLiterally) {
    for (const QString& hostile : hostileTexts(probe)) {
        SCOPED_TRACE(hostile.left(60).toStdString());
        const QString tip = plainToolTip(hostile);
        // Tooltips are read as rich text; this one's letters are the text's own.
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), hostile);
        EXPECT_FALSE(shown.toHtml().contains(QStringLiteral("<img")));
        EXPECT_FALSE(shown.toHtml().contains(QStringLiteral("<a ")));
    }
    EXPECT_EQ(plainToolTip(QString()), QString());
    // A text Qt does not read as markup is shown as plain text already and stays as it stands.
    for (const QString& plain : {QStringLiteral("Koppel aan Bedrag & naam komen overeen"), QStringLiteral("3 < 4 > 2"),
                                 QStringLiteral("regel 1\n<b>regel 2</b>")}) {
        ASSERT_FALSE(Qt::mightBeRichText(plain)) << plain.toStdString();
        EXPECT_EQ(plainToolTip(plain), plain);
    }
}

}  // namespace
}  // namespace brevanto::ui::test
