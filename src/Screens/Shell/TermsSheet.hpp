#pragma once
// The terms of service as the application carries them, with a button that
// opens the same terms on the public website.
#include <QDialog>
#include <QUrl>

namespace brevanto::shell {

class TermsSheet final : public QDialog {
    Q_OBJECT
public:
    // The public terms page, or an invalid address (then no button).
    static QUrl termsURL();
    explicit TermsSheet(QWidget* parent = nullptr);
};

}  // namespace brevanto::shell
