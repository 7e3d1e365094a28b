#pragma once
// The design and style pane ("Ontwerp & Stijl"): how invoice numbers are
// built (prefix, format, next sequence number, padding, with a live example)
// and the financial defaults of new invoices (VAT rate, payment term, hourly
// rate, footer), the organisation's fonts with the Google Fonts switch, and
// the layout templates. Saved 0.7 s after the last edit through the window's
// autosave controller with only what differs from the local row; invalid
// numbering values are reported under the group and left out.
#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "APIClient/OrgSettingsModels.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"

namespace brevanto {

class OrgFontsSection;

namespace ui {
class BrevantoButton;
class SettingsDetailScaffold;
class SettingsFieldRow;
class SettingsSelectRow;
class SettingsToggleRow;
class TokenLabel;
}  // namespace ui

class OntwerpStijlModel final : public QObject {
    Q_OBJECT
public:
    struct Values {
        std::string invoicePrefix = "BRV";
        std::string invoiceTemplate = "{PREFIX}-{YEAR}-{SEQ}";
        std::string nextInvoiceNum = "1";
        std::int64_t invoiceSeqPadding = 4;
        std::int64_t vatRateDefault = 21;
        std::int64_t paymentTermsDays = 30;
        std::string hourlyRateText;
        std::string footerText;
        bool googleFontsEnabled = false;
        std::string changeKey() const;
    };
    struct Checked {
        OrgSettingsPatch patch;
        std::optional<QString> prefixError;
        std::optional<QString> templateError;
        std::optional<QString> seqError;
        std::optional<QString> hourlyRateError;
    };

    static inline const QString kDefaultTemplate = QStringLiteral("{PREFIX}-{YEAR}-{SEQ}");
    static inline const QString kOfflineMessage =
        QStringLiteral("Ontwerp & Stijl bewerken vereist een internetverbinding.");
    static inline const QString kRateLimited =
        QStringLiteral("Te veel wijzigingen achter elkaar. Wacht even en probeer opnieuw.");
    static inline const QString kSaveFailed =
        QStringLiteral("Opslaan is niet gelukt. Controleer je verbinding en probeer het opnieuw.");
    static inline const QString kTemplateError = QStringLiteral("Format moet {SEQ} bevatten.");
    static inline const QString kSeqError = QStringLiteral("Volgnummer moet een getal ≥ 1 zijn.");
    static inline const QString kSeqTooLarge = QStringLiteral("Volgnummer is te groot.");
    static inline const QString kPrefixEmpty =
        QStringLiteral("Prefix mag niet leeg zijn. De opgeslagen prefix blijft in gebruik.");

    // What the prefix field keeps of a typed text: upper-cased, letters and numbers only, at most 10.
    static std::string prefixInput(const std::string& typed);
    // A decimal integer: an optional sign and ASCII digits only, within 64 bits.
    static std::optional<std::int64_t> readInteger(const std::string& text);
    static std::string invoiceNumberExample(const Values& values, int year);
    // "%d,%02d" of positive cents, else empty.
    static std::string hourlyRateText(const std::optional<std::int64_t>& cents);
    static Values valuesOf(const OrgSettingsRecord& row);
    // The numbering checks and the financial differences against the baseline.
    static Checked check(const Values& values, const OrgSettingsRecord& baseline);
    // The failure of a save of `notSaved`, naming its fields by the pane's labels.
    static QString saveFailedText(const OrgSettingsPatch& notSaved);

    OntwerpStijlModel(SettingsEnvironment& environment, AutosaveController& autosave, int currentYear,
                      QObject* parent = nullptr);

    void deliver(const std::optional<OrgSettingsRecord>& row);
    // Any edit: `edit` changes the values, the key is reported afterwards.
    void edit(const std::function<void(Values&)>& change);

    const Values& values() const { return state_->values; }
    const std::optional<OrgSettingsRecord>& original() const { return state_->original; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& prefixError() const { return state_->prefixError; }
    const std::optional<QString>& templateError() const { return state_->templateError; }
    const std::optional<QString>& seqError() const { return state_->seqError; }
    const std::optional<QString>& hourlyRateError() const { return state_->hourlyRateError; }
    std::string example() const { return invoiceNumberExample(state_->values, currentYear_); }
    bool isOffline() const;
    bool isSaving() const { return autosave_.isSaving(); }
    AutosaveController& autosave() { return autosave_; }

signals:
    void changed();
    void applied();

private:
    struct State {
        std::optional<OrgSettingsRecord> original;
        Values values;
        std::optional<QString> prefixError;
        std::optional<QString> templateError;
        std::optional<QString> seqError;
        std::optional<QString> hourlyRateError;
    };
    SettingsEnvironment& environment_;
    AutosaveController& autosave_;
    int currentYear_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::optional<QString> errorMessage_;
};

class OntwerpStijlScreen final : public QWidget, public SettingsToolbarProvider {
    Q_OBJECT
public:
    OntwerpStijlScreen(SettingsEnvironment& environment, AutosaveController& autosave, int currentYear,
                       QWidget* parent = nullptr);

    OntwerpStijlModel& model() { return *model_; }
    ui::SettingsFieldRow* prefixField() const { return prefix_; }
    ui::SettingsFieldRow* templateField() const { return template_; }
    ui::SettingsFieldRow* sequenceField() const { return sequence_; }
    ui::SettingsFieldRow* hourlyRateField() const { return hourly_; }
    ui::SettingsFieldRow* footerField() const { return footer_; }
    ui::SettingsSelectRow* paddingPicker() const { return padding_; }
    ui::SettingsSelectRow* vatPicker() const { return vat_; }
    ui::SettingsSelectRow* termsPicker() const { return terms_; }
    QString exampleText() const;
    std::optional<QString> shownError() const;
    ui::SettingsToggleRow* googleFontsToggle() const { return googleFonts_; }
    OrgFontsSection* fontsSection() const { return fonts_; }
    QWidget* templatesList() const { return templates_; }
    QAbstractButton* designerButton() const;
    QList<QWidget*> makeToolbarItems(QWidget* parent) override;

private:
    void refresh();
    void fill();

    OntwerpStijlModel* model_;
    SettingsPaneFrame frame_;
    ui::SettingsFieldRow* prefix_;
    ui::SettingsFieldRow* template_;
    ui::SettingsFieldRow* sequence_;
    ui::SettingsSelectRow* padding_;
    ui::TokenLabel* prefixError_;
    ui::TokenLabel* templateError_;
    ui::TokenLabel* seqError_;
    ui::TokenLabel* example_;
    ui::SettingsSelectRow* vat_;
    ui::SettingsSelectRow* terms_;
    ui::SettingsFieldRow* hourly_;
    ui::SettingsFieldRow* footer_;
    ui::SettingsToggleRow* googleFonts_;
    OrgFontsSection* fonts_;
    QWidget* templates_ = nullptr;
    ui::BrevantoButton* designer_;
};

}  // namespace brevanto
