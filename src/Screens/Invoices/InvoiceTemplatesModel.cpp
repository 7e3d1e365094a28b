/*
 * Holds the state behind the list of invoice templates and behind the preview of one template;
 * start() on either model opens its live queries. List actions share one helper that counts the
 * running call, sends it to the server and asks for a sync on success. No action edits the list
 * itself: rows change when the template query delivers again. The preview gives each render a
 * number, and the font, layout and image steps compare it with the newest before going on, so a
 * slow older render cannot replace a later one. Failures are kept as text and announced by a
 * signal.
 */
#include "Screens/Invoices/InvoiceTemplatesModel.hpp"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <array>

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TemplateAPI.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"
#include "Domain/TextTrim.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "UI/QtText.hpp"

namespace brevanto {

namespace {


// One heading of the list: value is compared with a template's defaultFor, label is the heading
// text. The array order below is the order of the sections on screen.
struct SectionKind {
    const char* value;
    const char* label;
};
constexpr std::array<SectionKind, 4> kSectionKinds{{
    {"factuur", "Facturen"},
    {"creditnota", "Creditnota's"},
    {"herinnering", "Herinneringen"},
    {"aanmaning", "Aanmaningen"},
}};

// Sort key for the language: Dutch first, English second, and any other or missing language
// together in last place.
int languageRank(const InvoiceTemplateRecord& record) {
    const std::string language = record.language.value_or("");
    if (language == "nl") return 0;
    if (language == "en") return 1;
    return 2;
}

}  // namespace

// A conflict reported by the server has its own message, which wins over the general text of the
// action that failed.
QString TemplateActionTexts::failureText(const std::exception_ptr& error, const QString& fallback) {
    return conflictMessage(error).value_or(fallback);
}

// MARK: - Templates list

const std::vector<InvoiceTemplatesModel::DefaultForOption>& InvoiceTemplatesModel::defaultForOptions() {
    // The empty value stands for "no document type" and is turned into a cleared default by
    // setDefaultFor. The other values must stay equal to those in kSectionKinds, or a template
    // given such a default ends up under "Overige sjablonen".
    static const std::vector<DefaultForOption> options{
        {QString(), QStringLiteral("Niet ingesteld")},
        {QStringLiteral("factuur"), QStringLiteral("Factuur")},
        {QStringLiteral("creditnota"), QStringLiteral("Creditnota")},
        {QStringLiteral("herinnering"), QStringLiteral("Herinnering")},
        {QStringLiteral("aanmaning"), QStringLiteral("Aanmaning")},
    };
    return options;
}

InvoiceTemplatesModel::InvoiceTemplatesModel(InvoicesEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {}

// The queries go in the destructor body, while the members their callbacks write to still exist.
InvoiceTemplatesModel::~InvoiceTemplatesModel() {
    for (QObject* query : queries_) delete query;
    queries_.clear();
}

// May be called again, for instance to follow another organisation: the old queries are deleted
// first, so no delivery arrives twice.
void InvoiceTemplatesModel::start() {
    for (QObject* query : queries_) delete query;
    queries_.clear();
    const auto org = environment_.org ? environment_.org() : std::nullopt;
    if (auto* query = startLiveQuery<std::vector<InvoiceTemplateRecord>>(
            this, org, [](const OrgRepository& repository) { return repository.observeInvoiceTemplates(); },
            [this](std::vector<InvoiceTemplateRecord> templates) {
                templates_ = std::move(templates);
                emit changed();
            }))
        queries_.push_back(query);
    if (auto* query = startLiveQuery<std::optional<OrgSettingsRecord>>(
            this, org, [](const OrgRepository& repository) { return repository.observeOrgSettings(); },
            [this](std::optional<OrgSettingsRecord> settings) {
                // A missing settings row and a row without a language both count as Dutch.
                // Listeners hear about it only when the language differs, so edits to other
                // settings do not redraw the list.
                const QString language =
                    settings && settings->defaultLanguage ? q(*settings->defaultLanguage) : QStringLiteral("nl");
                if (language == orgDefaultLanguage_) return;
                orgDefaultLanguage_ = language;
                emit changed();
            }))
        queries_.push_back(query);
}

// The text and the flag are set before either signal, so a listener of actionFailed can read the
// message at once.
void InvoiceTemplatesModel::fail(QString message) {
    actionError_ = std::move(message);
    showActionError_ = true;
    emit changed();
    emit actionFailed();
}

// Only the flag is cleared; the text stays until the next failure overwrites it.
void InvoiceTemplatesModel::dismissActionError() {
    if (!showActionError_) return;
    showActionError_ = false;
    emit changed();
}

// Runs one server call for the list actions. The call receives the client, the session and a stop
// token, and failureText is shown when it fails without a conflict message.
template <typename Call>
void InvoiceTemplatesModel::runAction(Call call, QString failureText) {
    // A counter and not a flag, because several actions may overlap: with two running, the first
    // to land leaves it at 1 and the model still counts as busy.
    ++running_;
    emit changed();
    auto client = environment_.client ? environment_.client() : nullptr;
    runSessionApiCall(
        environment_.work, work_, this, std::move(client), std::move(call),
        [this, failureText](auto result, std::exception_ptr error) {
            --running_;
            if (result) {
                // The sync fetches what the call changed on the server; the new rows then come in
                // through the template query started in start().
                if (environment_.syncNow) environment_.syncNow();
                emit changed();
                return;
            }
            // fail() emits changed itself, which also reports the lowered counter.
            fail(TemplateActionTexts::failureText(error, failureText));
        },
        landWithoutScreen(environment_.syncNow, environment_.reportNotice,
                          [failureText](const std::exception_ptr& error) {
                              return TemplateActionTexts::failureText(error, failureText);
                          }));
}

// The text is filled in before the signals, so whoever opens the rename field finds the current
// name in it.
void InvoiceTemplatesModel::startRename(const InvoiceTemplateRecord& record) {
    renameText_ = q(record.name);
    renaming_ = record;
    emit changed();
    emit renameRequested();
}

void InvoiceTemplatesModel::cancelRename() {
    if (!renaming_) return;
    renaming_.reset();
    emit changed();
}

// Ends the rename before the server answers. renameText_ keeps the text as typed, while the
// request gets the trimmed name: " Basis " is sent as "Basis". A name that is empty after trimming
// closes the rename without a request.
void InvoiceTemplatesModel::commitRename(const InvoiceTemplateRecord& record, const QString& text) {
    renaming_.reset();
    renameText_ = text;
    const std::string name = trimSpaces(text.toStdString());
    emit changed();
    if (name.empty()) return;
    runAction([id = record.id, name](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                  client.templates().renameInvoiceTemplate(session, id, name, stop);
              },
              TemplateActionTexts::renameFailed);
}

// First of two steps: the record is only remembered here, and nothing is deleted until
// deleteTemplate is called.
void InvoiceTemplatesModel::requestDelete(const InvoiceTemplateRecord& record) {
    pendingDelete_ = record;
    emit changed();
    emit deleteRequested();
}

void InvoiceTemplatesModel::cancelDelete() {
    if (!pendingDelete_) return;
    pendingDelete_.reset();
    emit changed();
}

// No changed signal is needed after the reset, because runAction emits one before it starts the
// call.
void InvoiceTemplatesModel::deleteTemplate(const InvoiceTemplateRecord& record) {
    pendingDelete_.reset();
    runAction([id = record.id](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                  client.templates().deleteInvoiceTemplate(session, id, stop);
              },
              TemplateActionTexts::deleteFailed);
}

// An empty value, the first of defaultForOptions, is sent as no document type and so clears the
// default.
void InvoiceTemplatesModel::setDefaultFor(const InvoiceTemplateRecord& record, const QString& value) {
    const std::optional<std::string> docType = value.isEmpty() ? std::nullopt : std::optional(value.toStdString());
    runAction([id = record.id, docType](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                  client.templates().setTemplateDefaultFor(session, id, docType, stop);
              },
              TemplateActionTexts::defaultForFailed);
}

// The direction follows from the record passed in: for the current default no id is sent, which
// clears it, and for another template its own id is sent.
void InvoiceTemplatesModel::toggleDefaultForNew(const InvoiceTemplateRecord& record) {
    const std::optional<std::string> templateId =
        isDefaultForNew(record) ? std::nullopt : std::optional<std::string>(record.id);
    runAction([templateId](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                  client.templates().setDefaultTemplateForNew(session, templateId, stop);
              },
              TemplateActionTexts::defaultForNewFailed);
}

void InvoiceTemplatesModel::duplicateTemplate(const InvoiceTemplateRecord& record) {
    runAction([id = record.id](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                  (void)client.templates().duplicateInvoiceTemplate(session, id, stop);
              },
              TemplateActionTexts::duplicateFailed);
}

// Does nothing when the environment has no way to open a web session.
void InvoiceTemplatesModel::openWebDesigner() {
    if (environment_.openWebSession) environment_.openWebSession(webDesignerPath);
}

// Orders by language first and by name within a language. English "Alfa", Dutch "Zomer" and Dutch
// "Basis" become "Basis", "Zomer", "Alfa". The sort is stable, so rows with equal language and
// name keep their incoming order.
void InvoiceTemplatesModel::sortRows(std::vector<InvoiceTemplateRecord>& rows) {
    // Names as a Dutch reader orders them (the interface is Dutch), whatever the process locale.
    QCollator collator{QLocale(QLocale::Dutch, QLocale::Netherlands)};
    std::stable_sort(rows.begin(), rows.end(), [&](const InvoiceTemplateRecord& a, const InvoiceTemplateRecord& b) {
        const int rankA = languageRank(a);
        const int rankB = languageRank(b);
        if (rankA != rankB) return rankA < rankB;
        return collator.compare(q(a.name), q(b.name)) < 0;
    });
}

// Puts each template in exactly one section and leaves out empty sections. Templates with
// defaultFor "aanmaning", "factuur" and none give three sections: "Facturen", "Aanmaningen",
// "Overige sjablonen".
std::vector<TemplateSection> InvoiceTemplatesModel::sectionsOf(const std::vector<InvoiceTemplateRecord>& templates) {
    std::vector<TemplateSection> sections;
    for (const auto& kind : kSectionKinds) {
        std::vector<InvoiceTemplateRecord> rows;
        for (const auto& record : templates)
            if (record.defaultFor.value_or("") == kind.value) rows.push_back(record);
        if (rows.empty()) continue;
        sortRows(rows);
        sections.push_back({QString::fromUtf8(kind.label), std::move(rows)});
    }
    // The rest takes templates without a default as well as those with a value the table does not
    // know, so an unfamiliar kind from the server still shows up in the list.
    std::vector<InvoiceTemplateRecord> rest;
    for (const auto& record : templates) {
        const std::string kind = record.defaultFor.value_or("");
        if (std::none_of(kSectionKinds.begin(), kSectionKinds.end(),
                         [&](const SectionKind& known) { return kind == known.value; }))
            rest.push_back(record);
    }
    if (!rest.empty()) {
        sortRows(rest);
        sections.push_back({QStringLiteral("Overige sjablonen"), std::move(rest)});
    }
    return sections;
}

// Only exactly one is singular: 0 gives "0 sjablonen", 1 gives "1 sjabloon".
QString InvoiceTemplatesModel::countText(std::size_t count) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("sjabloon") : QStringLiteral("sjablonen"));
}

// A record without a language compares unequal to both and gives false, unlike isOrgDefault, which
// reads a missing language as Dutch.
bool InvoiceTemplatesModel::canSetDefaults(const InvoiceTemplateRecord& record) {
    return record.language == "nl" || record.language == "en";
}

bool InvoiceTemplatesModel::isOrgDefault(const InvoiceTemplateRecord& record, const QString& orgDefaultLanguage) {
    return q(record.language.value_or("nl")) == orgDefaultLanguage;
}

QString InvoiceTemplatesModel::defaultForNewLabel(const InvoiceTemplateRecord& record) {
    return isDefaultForNew(record) ? QStringLiteral("Verwijder als standaard") : QStringLiteral("Instellen als standaard");
}

QString InvoiceTemplatesModel::deleteMessage(const InvoiceTemplateRecord& record) {
    // The name is joined on and not filled in with arg(), so a name containing "%1" appears
    // literally.
    return QStringLiteral("Het sjabloon '") + q(record.name) +
           QStringLiteral("' wordt verwijderd. Dit kan niet ongedaan worden gemaakt. Facturen die dit sjabloon "
                          "gebruiken, houden hun huidige opmaak.");
}

// MARK: - Template preview

TemplatePreviewModel::TemplatePreviewModel(InvoiceTemplateRecord record, QString orgDefaultLanguage,
                                           InvoicesEnvironment environment, QObject* parent)
    : QObject(parent),
      template_(std::move(record)),
      orgDefaultLanguage_(std::move(orgDefaultLanguage)),
      environment_(std::move(environment)) {}

TemplatePreviewModel::~TemplatePreviewModel() {
    delete query_;
    query_ = nullptr;
}

bool TemplatePreviewModel::canBeDefaultForNew() const {
    const std::string language = template_.language.value_or("");
    return language == "nl" || language == "en";
}

// Looks at the blocks that layoutConfigOrDefault yields for the stored config, not at the raw
// config.
bool TemplatePreviewModel::showsLogoWarning() const {
    return !layoutHasOwnLogo(layoutConfigOrDefault(template_.config).blocks);
}

QString TemplatePreviewModel::defaultForNewAccessibleName() const {
    return InvoiceTemplatesModel::isDefaultForNew(template_)
               ? QStringLiteral("Verwijder als standaard voor nieuwe sjablonen")
               : QStringLiteral("Instellen als standaard voor nieuwe sjablonen");
}

// Copies field by field, so a setting added to the sample type must be added here too, or the
// preview keeps its default value.
SampleOrgSettings TemplatePreviewModel::sampleSettings(const OrgSettingsRecord& org) {
    SampleOrgSettings settings;
    settings.orgName = org.orgName;
    settings.addressStreet = org.addressStreet;
    settings.addressPostal = org.addressPostal;
    settings.addressCity = org.addressCity;
    settings.orgPhone = org.orgPhone;
    settings.orgEmail = org.orgEmail;
    settings.vatNumber = org.vatNumber;
    settings.kvkNumber = org.kvkNumber;
    settings.iban = org.iban;
    settings.bic = org.bic;
    settings.footerText = org.footerText;
    settings.currency = org.currency;
    settings.dateFormat = org.dateFormat;
    return settings;
}

// Can be called again. orgDelivered_ survives a restart, so a repeated delivery of the same
// settings draws nothing; the explicit render at the end does.
void TemplatePreviewModel::start() {
    delete query_;
    query_ = nullptr;
    const auto org = environment_.org ? environment_.org() : std::nullopt;
    query_ = startLiveQuery<std::optional<OrgSettingsRecord>>(
        this, org, [](const OrgRepository& repository) { return repository.observeOrgSettings(); },
        [this](std::optional<OrgSettingsRecord> settings) { setOrg(std::move(settings)); });
    // The first layout does not wait for the settings row.
    renderPreview();
}

void TemplatePreviewModel::setOrg(std::optional<OrgSettingsRecord> org) {
    // The flag tells "nothing delivered yet" from "delivered, but no row". A first delivery
    // without a row equals the initial org_, yet still counts as news and renders; a second one is
    // skipped.
    const bool same = orgDelivered_ && org == org_;
    orgDelivered_ = true;
    if (same) return;
    org_ = std::move(org);
    emit changed();
    renderPreview();
}

// Takes a new number and a copy of the settings, then builds the sample document either at once or
// after the organisation's fonts are synced. Taking the number already makes every earlier run
// stale, also one still waiting for fonts.
void TemplatePreviewModel::renderPreview() {
    const std::uint64_t run = runSequence_.next();
    const std::optional<OrgSettingsRecord> org = org_;
    auto build = [this, run, org] {
        if (!runSequence_.isNewest(run)) return;  // a newer run took over
        SampleTemplate sample{template_.config, template_.language, template_.defaultFor};
        std::optional<SampleOrgSettings> settings;
        if (org) settings = sampleSettings(*org);
        layOut(run, sampleInvoiceDocument(sample, settings));
    };
    if (org && !org->organizationId.empty() && environment_.syncFonts) {
        // The font callback may come after the model is gone. build uses the bare this pointer, so
        // the guard has to be tested before build is called.
        QPointer<TemplatePreviewModel> guard(this);
        environment_.syncFonts(org->organizationId, [guard, build] {
            if (guard) build();
        });
    } else {
        build();
    }
}

// Lays out in the background, then loads the images for the resulting pages in a second job. The
// document is moved into the first job, so the worker does not read the model's members.
void TemplatePreviewModel::layOut(std::uint64_t run, InvoiceDocument document) {
    runInBackground(
        work_, this, [document = std::move(document)](std::stop_token) { return layoutDocument(document); },
        [this, run](std::optional<LaidOutDocument> result, std::exception_ptr) {
            // Only the latest run's layout is shown; an older one finishing late is dropped.
            if (!result || !runSequence_.isNewest(run)) return;
            laidOut_ = std::move(*result);
            acceptedRun_ = run;
            // Counts accepted layouts only; images arriving later for the same run do not raise
            // it.
            ++generation_;
            emit changed();
            if (!environment_.loadImages) return;
            auto load = environment_.loadImages;
            // The job gets its own copy of the pages, because a newer run may replace laidOut_
            // while the images load. The layout was announced already, so the text does not wait
            // for them.
            runInBackground(
                work_, this, [load, pages = laidOut_->pages](std::stop_token) { return load(pages, {}); },
                [this, run](std::optional<DocumentImageMap> images, std::exception_ptr) {
                    if (!images || !runSequence_.isNewest(run)) return;
                    images_ = std::move(*images);
                    emit changed();
                });
        });
}

void TemplatePreviewModel::toggleDefaultForNew() {
    // saving_ allows one request at a time: a second click before the answer does nothing.
    if (!canBeDefaultForNew() || saving_) return;
    saving_ = true;
    emit changed();
    const std::optional<std::string> templateId =
        InvoiceTemplatesModel::isDefaultForNew(template_) ? std::nullopt : std::optional<std::string>(template_.id);
    auto client = environment_.client ? environment_.client() : nullptr;
    runSessionApiCall(
        environment_.work, work_, this, std::move(client),
        [templateId](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.templates().setDefaultTemplateForNew(session, templateId, stop);
        },
        [this](std::optional<bool> done, std::exception_ptr error) {
            saving_ = false;
            // Tests whether there is a result at all, not the bool inside it; a failed call
            // arrives without one.
            if (done) {
                if (environment_.syncNow) environment_.syncNow();
                emit changed();
                return;
            }
            actionError_ = TemplateActionTexts::failureText(error, TemplateActionTexts::previewDefaultFailed);
            showActionError_ = true;
            emit changed();
            emit actionFailed();
        },
        [syncNow = environment_.syncNow, notice = environment_.reportNotice](std::optional<bool> done,
                                                                    std::exception_ptr error) {
            if (done && syncNow) syncNow();
            else if (!done && notice)
                notice(TemplateActionTexts::failureText(error, TemplateActionTexts::previewDefaultFailed));
        });
}

void TemplatePreviewModel::dismissActionError() {
    if (!showActionError_) return;
    showActionError_ = false;
    emit changed();
}

}  // namespace brevanto
