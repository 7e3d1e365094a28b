/*
 * Reads a record's waiting change from the database into one value and puts that value on a
 * conflict banner. Both readers gather the state, the field lines and whether edits are still
 * taken over the caller's connection; the invoice reader merges the draft with its lines. The
 * banner functions use only the finished value and read nothing themselves.
 */
#include "Screens/Common/KeptChangeView.hpp"

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Screens/Common/RecordFields.hpp"

namespace brevanto {

namespace {

// Settings without a format are skipped, so the result is a set format or nothing. With nothing,
// shownFieldValue passes no format on to the date formatter.
std::optional<std::string> organisationDateFormat(DatabaseConnection& db) {
    return db.fetchValue<std::string>("SELECT date_format FROM org_settings WHERE date_format IS NOT NULL LIMIT 1");
}

// The described fields of the kept values, in the order kept.
void addFieldLines(std::vector<ui::ConflictBanner::FieldVersions>& lines, SyncEntityType entityType,
                   const std::vector<KeptFieldValue>& values, const std::optional<std::string>& dateFormat,
                   const QString& suffix = {}) {
    for (const KeptFieldValue& value : values) {
        const FieldDescription* field = describedField(entityType, value.field);
        // A key without a description adds no line, so a change can wait while the view has few or
        // no field lines.
        if (field == nullptr) continue;
        lines.push_back({QString::fromUtf8(field->label) + suffix, shownFieldValue(*field, value.kept, dateFormat),
                         shownFieldValue(*field, value.stored, dateFormat)});
    }
}

}  // namespace

KeptChangeView keptChangeViewIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId) {
    KeptChangeView view;
    view.state = keptChangeStateIn(db, entityType, entityId);
    // Without a state the defaults remain: no fields, takesEdits true, and waits() false, which
    // hides the banner.
    if (!view.state) return view;
    view.takesEdits = RefusedChangeRepository::takesEditsIn(db, entityType, entityId);
    addFieldLines(view.fields, entityType, keptFieldValuesIn(db, entityType, entityId), organisationDateFormat(db));
    return view;
}

// The view gets one state for the whole invoice, taken from the draft or else from the first line
// that has one. Field lines follow in that order, the draft's before those of the lines.
KeptChangeView invoiceKeptChangeViewIn(DatabaseConnection& db, const std::string& invoiceId) {
    KeptChangeView view;
    const std::optional<std::string> dateFormat = organisationDateFormat(db);
    view.state = keptChangeStateIn(db, SyncEntityType::draftInvoice, invoiceId);
    addFieldLines(view.fields, SyncEntityType::draftInvoice,
                  keptFieldValuesIn(db, SyncEntityType::draftInvoice, invoiceId), dateFormat);
    // If the invoice has no detail, only the draft's own kept change is in the view.
    if (const auto detail = InvoiceRepository::fetchInvoiceDetail(db, invoiceId)) {
        for (const InvoiceLineRecord& line : detail->lines) {
            const auto state = keptChangeStateIn(db, SyncEntityType::invoiceLine, line.id);
            if (!state) continue;
            if (!view.state) {
                view.state = state;
            } else {
                // The draft's cause speaks first; a deletion elsewhere of a line is said too.
                view.state->keys.insert(view.state->keys.end(), state->keys.begin(), state->keys.end());
                // The other causes of a line leave the first one standing: a refused draft with a
                // line changed elsewhere stays refused, but with a line deleted elsewhere it
                // becomes deletedElsewhere. The message stays that of the first state.
                if (state->cause == KeptChangeCause::deletedElsewhere) view.state->cause = state->cause;
            }
            // The line named by its description, bounded and on one line.
            const QString named = QStringLiteral(" van regel ") + QChar(0x201C) +
                                  ui::ConflictBanner::isolatedText(QString::fromStdString(line.description), 40) +
                                  QChar(0x201D);
            // The suffix keeps equal fields of several lines apart, as each line can bring its own
            // "Omschrijving".
            addFieldLines(view.fields, SyncEntityType::invoiceLine,
                          keptFieldValuesIn(db, SyncEntityType::invoiceLine, line.id), dateFormat, named);
        }
    }
    // The draft decides for its lines too, even when only a line's change waits.
    if (view.state) view.takesEdits = RefusedChangeRepository::takesEditsIn(db, SyncEntityType::draftInvoice, invoiceId);
    return view;
}

// The order matters: a record that takes no edits gets that sentence whatever the cause, even a
// deletion. The text for a view without a state only fills a banner that showKeptChange hides.
QString keptChangeSentence(const KeptChangeView& view) {
    if (!view.takesEdits) return ui::ConflictBanner::noLongerEditableText();
    if (!view.state) return ui::ConflictBanner::fieldChangedElsewhereText();
    switch (view.state->cause) {
        case KeptChangeCause::deletedElsewhere: return ui::ConflictBanner::deletedElsewhereText();
        case KeptChangeCause::changedElsewhere: return ui::ConflictBanner::fieldChangedElsewhereText();
        case KeptChangeCause::refused: break;
    }
    // Only a refusal uses the stored message; the other causes have a fixed sentence.
    return ui::ConflictBanner::refusedChangeText(view.state->message);
}

// Visibility is set last, so the banner appears with its sentence, fields and choices already in
// place.
void showKeptChange(ui::ConflictBanner& banner, const KeptChangeView& view) {
    banner.setMessage(keptChangeSentence(view));
    banner.setFieldVersions(view.fields);
    banner.setKeepLocalOffered(view.takesEdits);
    banner.setVisible(view.waits());
}

}  // namespace brevanto
