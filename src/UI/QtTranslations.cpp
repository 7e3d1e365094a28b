/*
 * Loads Qt's own Dutch texts into a translator that the application object owns, so the
 * application must exist before the call.
 */
#include "UI/QtTranslations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace brevanto::ui {

QTranslator* installQtDutchTranslations() {
    auto* application = QCoreApplication::instance();
    if (application == nullptr) return nullptr;
    auto* translator = new QTranslator(application);
    if (!translator->load(QLocale(QLocale::Dutch, QLocale::Netherlands), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that loaded nothing is deleted here instead of staying with the
        // application.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

}  // namespace brevanto::ui
