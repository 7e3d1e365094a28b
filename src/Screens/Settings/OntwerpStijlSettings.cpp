/*
 * Edits an organisation's invoice numbering, financial defaults and fonts, and gives access to its
 * layout templates. Input goes through edit into values that the model shares with its save job,
 * and a new change key goes to the autosave controller. When the job runs, check splits the values
 * into a patch with the accepted differences and error texts for what it refuses. The first
 * delivered row fills the values and later rows replace only the baseline. The applied signal
 * refills the text fields, while changed updates errors, example and choice rows.
 */
#include "Screens/Settings/OntwerpStijlSettings.hpp"

#include <charconv>
#include <cstdio>
#include <limits>

#include "Domain/DecimalText.hpp"
#include "Screens/Settings/OrgFontsSection.hpp"
#include "Screens/Settings/PaneAutosave.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "Support/Checked.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/TabChain.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;
using Model = OntwerpStijlModel;

namespace {
// Used where the row has no template, and by the example when the typed template lacks {SEQ}. The
// comparison in check relies on it being the same text that valuesOf fills in.
const std::string kDefaultTemplateText = "{PREFIX}-{YEAR}-{SEQ}";

// Walks the text by code point, so a character outside the basic plane counts once and is not cut
// in half. Other characters are dropped without counting: "ab-12" with limit 3 gives "ab1". A
// negative limit means no limit.
std::string lettersAndNumbers(const QString& text, qsizetype limit) {
    QString kept;
    qsizetype count = 0;
    for (char32_t c : text.toUcs4()) {
        if (!QChar::isLetterOrNumber(c)) continue;
        if (limit >= 0 && count++ >= limit) break;
        kept += QString::fromUcs4(&c, 1);
    }
    return kept.toStdString();
}

void replaceAll(std::string& text, const std::string& token, const std::string& value) {
    // The search goes on behind the inserted value, so a value that contains the token is not
    // expanded again and the loop ends. The token must not be empty, since an empty one is found
    // at every position.
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

// The decimal text of `value` plus one; a maximal value stays as it is.
std::string nextOf(const std::optional<std::int64_t>& value) {
    // A null counts as 0, so an organisation without a stored number starts at "1"; a stored 41
    // gives "42".
    const std::int64_t last = value.value_or(0);
    // The maximum is tested before adding, because signed overflow is undefined.
    return std::to_string(last == std::numeric_limits<std::int64_t>::max() ? last : last + 1);
}

}  // namespace

std::string Model::Values::changeKey() const {
    // The texts go in as typed, valid or not. An entry that check will refuse therefore still
    // changes the key, and with it comes the run that sets its error.
    return AutosaveController::joinKey({invoicePrefix, invoiceTemplate, nextInvoiceNum,
                                        std::to_string(invoiceSeqPadding), std::to_string(vatRateDefault),
                                        std::to_string(paymentTermsDays), hourlyRateText, footerText,
                                        googleFontsEnabled ? "1" : "0"});
}

std::string Model::prefixInput(const std::string& typed) {
    // Capitals come first because they can lengthen the text ("ß" becomes "SS"); the limit of 10
    // then holds for the result. "ab-2026 x" becomes "AB2026X".
    return lettersAndNumbers(QString::fromStdString(typed).toUpper(), 10);
}

// Accepts one optional sign followed by ASCII digits and nothing else: "+7" gives 7 and "-3" gives
// -3, while "1.000", " 5" and a lone "+" give no value.
std::optional<std::int64_t> Model::readInteger(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // The text is rebuilt because from_chars takes a minus sign but refuses a plus.
    const std::string signedText = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    // A number beyond 64 bits ends here as no value, just like text that is not a number; check
    // tells the two apart afterwards.
    if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

// Shows what a number would look like, using the values as they are typed and replacing unusable
// ones instead of reporting them. Prefix "BRV", the default template, next number "42", padding 4
// and year 2026 give "BRV-2026-0042".
std::string Model::invoiceNumberExample(const Values& values, int year) {
    std::string prefix = lettersAndNumbers(QString::fromStdString(values.invoicePrefix), -1);
    prefix = QString::fromStdString(prefix).toUpper().toStdString();
    if (prefix.empty()) prefix = "BRV";
    std::string format = values.invoiceTemplate.find("{SEQ}") != std::string::npos ? values.invoiceTemplate
                                                                                    : kDefaultTemplateText;
    // Unreadable text counts as 1 and a negative number as 0, so the example has a number at every
    // moment of typing.
    std::int64_t sequence = readInteger(values.nextInvoiceNum).value_or(1);
    if (sequence < 0) sequence = 0;
    // Padding is a minimum width: with 4, the number 12345 stays whole. The clamp also bounds the
    // output: at most 20 characters of padding or 19 digits, which fits the buffer below.
    const int padding = static_cast<int>(std::clamp<std::int64_t>(values.invoiceSeqPadding, 0, 20));
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%0*lld", padding, static_cast<long long>(sequence));
    // The prefix holds only letters and digits by now and the year only digits, so neither can
    // bring in a new token for the replacements that follow.
    replaceAll(format, "{PREFIX}", prefix);
    replaceAll(format, "{YEAR}", std::to_string(year));
    replaceAll(format, "{SEQ}", buffer);
    return format;
}


std::string Model::hourlyRateText(const std::optional<std::int64_t>& cents) {
    // Null, zero and negative amounts all leave the field empty.
    if (!cents || *cents <= 0) return {};
    char buffer[48];
    // Whole euros and cents are split by integer arithmetic, and the cents always take two digits:
    // 8550 gives "85,50" and 5 gives "0,05".
    std::snprintf(buffer, sizeof buffer, "%lld,%02lld", static_cast<long long>(*cents / 100),
                  static_cast<long long>(*cents % 100));
    return buffer;
}

// Gives each null column a default. The defaults for padding, VAT, payment term and the fonts
// switch occur again in check and have to stay equal there, or an untouched field would count as
// changed.
Model::Values Model::valuesOf(const OrgSettingsRecord& row) {
    Values values;
    values.invoicePrefix = row.invoicePrefix.value_or("BRV");
    values.invoiceTemplate = row.invoiceTemplate.value_or(kDefaultTemplateText);
    values.nextInvoiceNum = nextOf(row.invoiceSeqNum);
    values.invoiceSeqPadding = row.invoiceSeqPadding.value_or(4);
    values.vatRateDefault = row.vatRateDefault.value_or(21);
    values.paymentTermsDays = row.paymentTermsDays.value_or(30);
    values.hourlyRateText = hourlyRateText(row.defaultHourlyRate);
    values.footerText = row.footerText.value_or("");
    values.googleFontsEnabled = row.googleFontsEnabled.value_or(false);
    return values;
}

// Works on its arguments alone and judges each field separately, so one refused field does not
// hold back the others. A changed template without {SEQ} together with a VAT rate going from 21 to
// 9 gives a template error and a patch with only the VAT rate.
Model::Checked Model::check(const Values& v, const OrgSettingsRecord& row) {
    Checked out;
    auto& patch = out.patch;
    // 1. Prefix: an emptied field sends nothing, and says so.
    const std::optional<std::string> prefix =
        v.invoicePrefix.empty() ? std::nullopt : std::optional<std::string>(v.invoicePrefix);
    // Compared with the column itself and not with its default: if the stored prefix is null, the
    // "BRV" that valuesOf filled in counts as a difference and is sent.
    if (prefix && prefix != row.invoicePrefix) patch.invoicePrefix = prefix;
    if (!prefix) out.prefixError = kPrefixEmpty;
    // 2. Format
    if (v.invoiceTemplate != row.invoiceTemplate.value_or(kDefaultTemplateText)) {
        // Only a changed template gets this test, so a stored one without {SEQ} raises no error as
        // long as it is left alone.
        if (v.invoiceTemplate.find("{SEQ}") != std::string::npos) {
            patch.invoiceTemplate = v.invoiceTemplate;
        } else {
            out.templateError = kTemplateError;
        }
    }
    // 3. Sequence: the field shows the next number, the row keeps the last one used.
    if (v.nextInvoiceNum != nextOf(row.invoiceSeqNum)) {
        const auto next = readInteger(v.nextInvoiceNum);
        // Typing "42" stores 41 and typing "1" stores 0. Zero and negative numbers are refused, so
        // what is stored never drops below 0.
        if (next && *next > 0) {
            patch.invoiceSeqNum = *next - 1;
        } else {
            // Digits alone that no 64-bit number holds are a number too large, not a wrong one.
            std::string_view digits = v.nextInvoiceNum;
            // A leading plus is dropped because readInteger accepts it too. A minus stays, which
            // makes a negative number beyond the range an ordinary error.
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            const bool onlyDigits = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                                   [](char c) { return c >= '0' && c <= '9'; });
            // "9223372036854775808" has digits alone but no value, so it is too large. "12a" is
            // not all digits, and "0" does have a value, so both get the general error.
            out.seqError = !next && onlyDigits ? kSeqTooLarge : kSeqError;
        }
    }
    // 4. Padding
    if (v.invoiceSeqPadding != row.invoiceSeqPadding.value_or(4)) patch.invoiceSeqPadding = v.invoiceSeqPadding;
    // Financial defaults
    if (v.vatRateDefault != row.vatRateDefault.value_or(21)) patch.vatRateDefault = v.vatRateDefault;
    if (v.paymentTermsDays != row.paymentTermsDays.value_or(30)) patch.paymentTermsDays = v.paymentTermsDays;
    // The same bounds go to the reader and to the refusal text, so the message cannot name other
    // limits than the ones applied.
    constexpr TypedDecimalBounds rateBounds = TypedDecimalBounds::unsignedAmount();
    const TypedDecimal rate = readTypedDecimal(v.hourlyRateText, rateBounds);
    if (rate.refusal == TypedDecimalRefusal::empty) {
        // Clearing takes an explicit null, which is something else than an absent entry. If the
        // column is already null there is nothing to clear and the entry stays absent.
        if (row.defaultHourlyRate) patch.defaultHourlyRate = Patch<std::int64_t>::null();  // clears the stored rate
    } else if (rate.refusal) {
        // The stored rate stays; the field says why the typed one is not taken.
        out.hourlyRateError = QString::fromStdString(
            typedDecimalRefusalText(*rate.refusal, "Standaard uurtarief", rateBounds));
    } else if (rate.hundredths != row.defaultHourlyRate) {
        // Both sides are in cents: a typed 85,50 is compared as 8550.
        patch.defaultHourlyRate = *rate.hundredths;
    }
    const QString footer = QString::fromStdString(v.footerText).trimmed();
    // Trimming serves only to recognise a footer of blanks, which is not sent. Any other text goes
    // out as typed, outer spaces included.
    if (!footer.isEmpty() && std::optional<std::string>(v.footerText) != row.footerText) patch.footerText = v.footerText;
    if (v.googleFontsEnabled != row.googleFontsEnabled.value_or(false)) patch.googleFontsEnabled = v.googleFontsEnabled;
    return out;
}

// Names the fields that were in the failed patch, so the message covers just what was being sent.
QString Model::saveFailedText(const OrgSettingsPatch& notSaved) {
    QStringList fields;
    if (notSaved.invoicePrefix) fields << QStringLiteral("Prefix");
    if (notSaved.invoiceTemplate) fields << QStringLiteral("Format");
    if (notSaved.invoiceSeqNum) fields << QStringLiteral("Huidig volgnummer");
    if (notSaved.invoiceSeqPadding) fields << QStringLiteral("Opvulling cijfers");
    if (notSaved.vatRateDefault) fields << QStringLiteral("Standaard BTW");
    if (notSaved.paymentTermsDays) fields << QStringLiteral("Betaaltermijn");
    // Tested with isAbsent because an explicit null, the clearing of the rate, is also a change
    // that was not saved.
    if (!notSaved.defaultHourlyRate.isAbsent()) fields << QStringLiteral("Standaard uurtarief");
    if (notSaved.footerText) fields << QStringLiteral("Voettekst op factuur");
    if (notSaved.googleFontsEnabled) fields << QStringLiteral("Google Fonts inschakelen");
    return SettingsCalls::notSavedText(std::move(fields), kSaveFailed);
}

Model::OntwerpStijlModel(SettingsEnvironment& environment, AutosaveController& autosave, int currentYear,
                         QObject* parent)
    : QObject(parent), environment_(environment), autosave_(autosave), currentYear_(currentYear) {
    // Comes before setSaveJob, so a save still due from the previous pane runs with that pane's
    // job and not with the one set below.
    PaneAutosave::adopt(
        this, environment_, autosave_, [this](const QString& title) { errorMessage_ = title; },
        [this] { emit changed(); });
    // The job shares ownership of the state but not of the model, so it can still read the values
    // after the pane has closed. Everything that touches the model itself is behind a test of this
    // pointer.
    QPointer<Model> self(this);
    autosave_.setSaveJob(PaneAutosave::orgSettingsJob(
        environment_, autosave_,
        [state = state_, self]() -> OrgSettingsPatch {
            // Without a row there is no baseline to compare with; an empty patch is returned and
            // the errors stay as they were.
            if (!state->original) return {};
            Checked checked = check(state->values, *state->original);
            // Errors are replaced on each run, also by nothing, so a corrected field loses its
            // message at the next one. They change here and not in edit, which means not at every
            // keystroke.
            state->prefixError = checked.prefixError;
            state->templateError = checked.templateError;
            state->seqError = checked.seqError;
            state->hourlyRateError = checked.hourlyRateError;
            if (self) {
                self->errorMessage_.reset();
                emit self->changed();
            }
            // The explicit move is needed because a member of a local object is otherwise copied
            // on return.
            return std::move(checked.patch);
        },
        [](const OrgSettingsPatch& body, std::exception_ptr error) {
            auto outcome = SettingsCalls::saveOutcome(error, kRateLimited);
            // Being rate limited keeps its own message, as that is not about particular fields.
            // Any other failure gets the list of fields, and outcomes that are not failures pass
            // through untouched.
            if (outcome.kind == AutosaveController::Outcome::Kind::failed && outcome.message != kRateLimited) {
                outcome.message = saveFailedText(body);
            }
            return outcome;
        }));
    if (environment_.observeOrgSettings) {
        environment_.observeOrgSettings(this, [this](std::optional<OrgSettingsRecord> row) { deliver(row); });
    }
}

void Model::deliver(const std::optional<OrgSettingsRecord>& row) {
    // An empty result of the query changes nothing: the pane keeps its values and any baseline it
    // already has.
    if (!row) return;
    const bool first = !state_->original.has_value();
    state_->original = *row;
    // A later row stops here, so it cannot overwrite what is being typed. The next check does
    // compare with it.
    if (!first) return;
    // Has to be taken before the values are replaced on the next line, as it is the key the new
    // values are held against.
    const std::string before = state_->values.changeKey();
    state_->values = valuesOf(*row);
    // Filling from a row that differs from the starting values is an edit: one check follows.
    autosave_.setBaselineKey(before);
    autosave_.keyChanged(state_->values.changeKey());
    // Emitted only here, so the text fields are refilled once, for the first row, and not after
    // each edit.
    emit applied();
    emit changed();
}

// Every input handler of the pane goes through here, which keeps the order fixed: values first,
// then the key made from them, then the redraw. The callback runs before edit returns and is not
// stored, so callers can capture their locals by reference.
void Model::edit(const std::function<void(Values&)>& change) {
    change(state_->values);
    autosave_.keyChanged(state_->values.changeKey());
    emit changed();
}

// An environment without this hook counts as online.
bool Model::isOffline() const { return environment_.isOffline && environment_.isOffline(); }

// MARK: Screen

namespace {
SettingsFieldRow* textRow(const QString& label, const QString& placeholder, bool multiline = false) {
    auto* row = new SettingsFieldRow(label, {.placeholder = placeholder, .multiline = multiline});
    return row;
}

template <typename T>
std::vector<SettingsSelectRow::Option> options(std::initializer_list<std::pair<T, const char*>> table) {
    std::vector<SettingsSelectRow::Option> out;
    // Values are stored as qint64, the same type that refresh passes to setSelection, so option
    // and selection are compared like with like.
    for (const auto& [value, label] : table) out.push_back({QVariant::fromValue<qint64>(value), QString::fromUtf8(label)});
    return out;
}
}  // namespace

OntwerpStijlScreen::OntwerpStijlScreen(SettingsEnvironment& environment, AutosaveController& autosave,
                                       int currentYear, QWidget* parent)
    : QWidget(parent), model_(new Model(environment, autosave, currentYear, this)),
      frame_(QStringLiteral("Ontwerp & Stijl"), Model::kOfflineMessage, Spacing::sm) {
    using layout::Aligned, layout::Gap, layout::Margins, layout::Row, layout::Space, layout::Stretch;
    auto* numbering = new SettingsGroup(false);
    prefix_ = textRow(QStringLiteral("Prefix"), QStringLiteral("BRV"));
    template_ = textRow(QStringLiteral("Format"), Model::kDefaultTemplate);
    sequence_ = textRow(QStringLiteral("Huidig volgnummer"), QStringLiteral("1"));
    padding_ = new SettingsSelectRow(QStringLiteral("Opvulling cijfers"), QVariant::fromValue<qint64>(4),
                                     options<qint64>({{2, "2 (01)"}, {3, "3 (001)"}, {4, "4 (0001)"}, {5, "5 (00001)"}}),
                                     true);
    for (QWidget* row : {static_cast<QWidget*>(prefix_), static_cast<QWidget*>(template_),
                         static_cast<QWidget*>(sequence_), static_cast<QWidget*>(padding_)}) {
        numbering->addRow(row);
    }
    connect(prefix_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
        const std::string kept = Model::prefixInput(text.toStdString());
        // Written back only if the filter changed something: "brv-" becomes "BRV", while a text
        // that already fits is left alone. Field and model hold the same filtered text afterwards.
        if (QString::fromStdString(kept) != text) prefix_->setText(QString::fromStdString(kept));
        model_->edit([&](Model::Values& v) { v.invoicePrefix = kept; });
    });
    connect(template_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
        // Taken over as typed, since a template is often incomplete halfway through an edit; check
        // judges it when the save job runs.
        model_->edit([&](Model::Values& v) { v.invoiceTemplate = text.toStdString(); });
    });
    connect(sequence_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
        model_->edit([&](Model::Values& v) { v.nextInvoiceNum = text.toStdString(); });
    });
    connect(padding_, &SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
        model_->edit([&](Model::Values& v) { v.invoiceSeqPadding = value.toLongLong(); });
    });
    // The error labels start empty; refresh gives them their text and shows them only while there
    // is an error.
    prefixError_ = new TokenLabel(QString(), Style::caption, Colors::dangerFg);
    prefixError_->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    templateError_ = new TokenLabel(QString(), Style::caption, Colors::dangerFg);
    templateError_->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    seqError_ = new TokenLabel(QString(), Style::caption, Colors::dangerFg);
    seqError_->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    example_ = new TokenLabel(QString(), Style::monoXs, Colors::fg);

    auto* financial = new SettingsGroup(false);
    vat_ = new SettingsSelectRow(QStringLiteral("Standaard BTW"), QVariant::fromValue<qint64>(21),
                                 options<qint64>({{0, "0%"}, {9, "9%"}, {21, "21%"}}), true);
    terms_ = new SettingsSelectRow(QStringLiteral("Betaaltermijn"), QVariant::fromValue<qint64>(30),
                                   options<qint64>({{7, "7 dagen"}, {14, "14 dagen"}, {30, "30 dagen"},
                                                    {60, "60 dagen"}, {90, "90 dagen"}}),
                                   true);
    hourly_ = textRow(QStringLiteral("Standaard uurtarief (€)"), QStringLiteral("0,00"));
    footer_ = textRow(QStringLiteral("Voettekst op factuur"), QStringLiteral("KvK · BTW · IBAN"), true);
    for (QWidget* row : {static_cast<QWidget*>(vat_), static_cast<QWidget*>(terms_), static_cast<QWidget*>(hourly_),
                         static_cast<QWidget*>(footer_)}) {
        financial->addRow(row);
    }
    connect(vat_, &SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
        model_->edit([&](Model::Values& v) { v.vatRateDefault = value.toLongLong(); });
    });
    connect(terms_, &SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
        model_->edit([&](Model::Values& v) { v.paymentTermsDays = value.toLongLong(); });
    });
    connect(hourly_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
        model_->edit([&](Model::Values& v) { v.hourlyRateText = text.toStdString(); });
    });
    connect(footer_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
        model_->edit([&](Model::Values& v) { v.footerText = text.toStdString(); });
    });

    // The organisation's own fonts; the Google Fonts switch is saved with the pane's other values.
    auto* googleGroup = new SettingsGroup(false);
    googleFonts_ = new SettingsToggleRow(QStringLiteral("Google Fonts inschakelen"), false, std::nullopt);
    googleFonts_->setObjectName(QStringLiteral("googleFontsToggle"));
    googleFonts_->toggle()->setAccessibleName(QStringLiteral("Google Fonts inschakelen"));
    googleGroup->addRow(googleFonts_);
    connect(googleFonts_, &SettingsToggleRow::toggled, this, [this](bool on) {
        model_->edit([&](Model::Values& v) { v.googleFontsEnabled = on; });
    });
    auto* googleNote = wrappedLabel(QStringLiteral("Voegt alle Google Fonts toe aan de font-keuze in de template-editor."),
                                    Style::caption, Colors::fgMuted, nullptr);
    googleNote->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    fonts_ = new OrgFontsSection(environment, *model_);

    // The layout templates are the invoices area's list, embedded as it is.
    auto* templatesNote = wrappedLabel(
        QStringLiteral("Beheer de opmaaksjablonen voor facturen, creditnota's en aanmaningen."), Style::caption,
        Colors::fgMuted, nullptr);
    templatesNote->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    // Without this factory the pane has no template list, and the tests of templates_ further down
    // leave out its place and its Tab order.
    if (environment.makeTemplatesList) templates_ = environment.makeTemplatesList(frame_.content());
    designer_ = new BrevantoButton(QStringLiteral("Nieuw sjabloon (web)"), ButtonTreatment::secondary);
    designer_->setLeadingIcon(BrevantoIcon::plus);
    // The handler holds the environment by reference, so the environment has to outlive this
    // screen.
    connect(designer_, &QAbstractButton::clicked, this, [&environment] {
        if (environment.openWebSession) environment.openWebSession("/instellingen/ontwerp", [](bool) {});
    });

    // Built as a vector and not passed to install directly, because the template list is added
    // only if it exists. What comes below that list therefore has to be appended after it.
    std::vector<layout::BoxItem> column{
        new SectionHeader(QStringLiteral("Nummering")),
        numbering,
        prefixError_,
        templateError_,
        seqError_,
        Row{Margins(Spacing::xs, Spacing::none), Gap(Spacing::xs),
            new TokenLabel(QStringLiteral("Voorbeeld:"), Style::caption, Colors::fgMuted), example_, Stretch},
        Space(Spacing::md),
        new SectionHeader(QStringLiteral("Financieel")),
        financial,
        Space(Spacing::md),
        new SectionHeader(QStringLiteral("Lettertypen")),
        googleGroup,
        googleNote,
        fonts_,
        Space(Spacing::md),
        new SectionHeader(QStringLiteral("Sjablonen")),
        templatesNote,
    };
    if (templates_ != nullptr) column.emplace_back(templates_);
    column.emplace_back(Aligned(designer_, Qt::AlignLeft));
    column.emplace_back(Stretch);
    frame_.install(this, std::move(column));
    // The list was made in its place before the rows above it: it takes its
    // Tab place below them, where it shows.
    if (templates_ != nullptr) chainWholeAfter(templatesNote, templates_);

    connect(model_, &Model::changed, this, &OntwerpStijlScreen::refresh);
    connect(model_, &Model::applied, this, &OntwerpStijlScreen::fill);
    // A row may have been delivered while the model was being constructed, before the two
    // connections above were made. Both methods are called by hand so that the pane does not miss
    // it.
    fill();
    refresh();
    // Started last, when the section has its place in the pane.
    fonts_->loadFonts();
}

QAbstractButton* OntwerpStijlScreen::designerButton() const { return designer_; }

QString OntwerpStijlScreen::exampleText() const { return example_->text(); }
std::optional<QString> OntwerpStijlScreen::shownError() const { return frame_.alerts()->error(); }

QList<QWidget*> OntwerpStijlScreen::makeToolbarItems(QWidget* parent) {
    return SettingsPaneFrame::toolbarItems(model_->autosave(), parent);
}

// Writes only the free text fields. It is kept apart from refresh, which runs after every edit and
// would otherwise set a field's text while someone is typing in it.
void OntwerpStijlScreen::fill() {
    const auto& v = model_->values();
    prefix_->setText(QString::fromStdString(v.invoicePrefix));
    template_->setText(QString::fromStdString(v.invoiceTemplate));
    sequence_->setText(QString::fromStdString(v.nextInvoiceNum));
    hourly_->setText(QString::fromStdString(v.hourlyRateText));
    footer_->setText(QString::fromStdString(v.footerText));
}

// Updates everything that follows from the model except the contents of the text fields, so it can
// run after each keystroke.
void OntwerpStijlScreen::refresh() {
    const auto& v = model_->values();
    prefixError_->setText(model_->prefixError().value_or(QString()));
    prefixError_->setVisible(model_->prefixError().has_value());
    templateError_->setText(model_->templateError().value_or(QString()));
    templateError_->setVisible(model_->templateError().has_value());
    seqError_->setText(model_->seqError().value_or(QString()));
    seqError_->setVisible(model_->seqError().has_value());
    // The rate shows its error in its own row, unlike the numbering fields with their separate
    // labels.
    hourly_->setError(model_->hourlyRateError());
    // Worked out again at each change, so the example follows the typing at once while the errors
    // wait for the save job.
    example_->setText(QString::fromStdString(model_->example()));
    padding_->setSelection(QVariant::fromValue<qint64>(v.invoiceSeqPadding));
    vat_->setSelection(QVariant::fromValue<qint64>(v.vatRateDefault));
    terms_->setSelection(QVariant::fromValue<qint64>(v.paymentTermsDays));
    googleFonts_->setOn(v.googleFontsEnabled);
    // The last argument is true during a save as well as offline, while the first reports only
    // being offline.
    frame_.display(model_->isOffline(), model_->errorMessage(), model_->isOffline() || model_->isSaving());
}

}  // namespace brevanto
