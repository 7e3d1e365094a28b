// Qt's own texts in Dutch: the standard buttons of a dialog and the file dialog.
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include "UI/QtTranslations.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

class QtTranslationsTest : public test::ScreenTest {};

TEST_F(QtTranslationsTest, StandardButtonsAndTheFileDialogSpeakDutch) {
    QTranslator* translator = installQtDutchTranslations();
    ASSERT_NE(translator, nullptr) << "Qt's Dutch translations are part of the set-up";
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuleren"));
    // The ampersand marks the keyboard mnemonic and is not part of the visible word.
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Opslaan"));
    // translate returns the source text when it finds no translation, so a different result proves
    // one exists without fixing its wording.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
    // The application is shared, so the translator is taken out before it is deleted; later tests
    // then see untranslated texts again.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

}  // namespace
}  // namespace brevanto::ui
