#pragma once
// Qt's own texts (file dialogs, standard buttons, context menus of text
// fields) in Dutch, from the translations the system ships with Qt.

class QTranslator;

namespace brevanto::ui {

// Installs Qt's Dutch translations on the running application and returns
// them (owned by the application); nullptr when the system has none (the texts
// then stay Qt's English ones).
QTranslator* installQtDutchTranslations();

}  // namespace brevanto::ui
