/*
 * Turns the editor's invoice into laid-out pages, using the template that fits it. A change of
 * organisation or templates goes through rebuildLayout, which picks the template, decodes its
 * config and builds the document. The layout then runs in the background, debounced once a page
 * exists, and its result replaces the pages, refreshes the editable blocks and raises the
 * generation before changed is emitted. Errors and image updates emit changed without a new
 * layout. While a block is being edited, existing pages stay as they are.
 */
#include "Screens/Invoices/InvoiceCanvasPipeline.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include "App/BackgroundCall.hpp"
#include "App/DocumentImages.hpp"
#include "App/InvoicePreviewBuilder.hpp"
#include "App/LayoutTemplateChoice.hpp"
#include "Domain/TextTrim.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"

namespace brevanto {

InvoiceCanvasPipeline::InvoiceCanvasPipeline(const InvoiceEditorModel& model, InvoiceEditorTimings timings,
                                             TimerFactory timers, Layout layout, QObject* parent)
    : QObject(parent),
      model_(model),
      timings_(timings),
      layout_(layout ? std::move(layout) : Layout([](const InvoiceDocument& d) { return layoutDocument(d); })) {
    debounce_ = (timers ? timers : qtTimerFactory())(this);
    debounce_->onTimeout = [this] { startLayout(); };
}

// Takes the waiting document and does nothing when there is none. A failed layout gives no result,
// so the previous pages stay and changed is not emitted.
void InvoiceCanvasPipeline::startLayout() {
    if (!pending_) return;
    // Noted before the work starts, so that a result arriving after a newer schedule can be
    // recognised and dropped.
    const std::uint64_t sequence = scheduleSequence_.newest();
    runInBackground(
        work_, this, [layout = layout_, document = std::move(*pending_)](std::stop_token) { return layout(document); },
        [this, sequence](std::optional<LaidOutDocument> result, std::exception_ptr) {
            // Only the result of the last schedule is taken.
            if (!result || !scheduleSequence_.isNewest(sequence)) return;
            laidOut_ = std::move(*result);
            computeEditableBlockIds();
            ++generation_;
            emit changed();
        });
    // A moved-from optional still holds a value. Without the reset a later timeout would lay out
    // the emptied document.
    pending_.reset();
}

InvoiceCanvasPipeline::~InvoiceCanvasPipeline() = default;

void InvoiceCanvasPipeline::setOrg(std::optional<OrgSettingsRecord> org) {
    org_ = std::move(org);
    rebuildLayout();
}

void InvoiceCanvasPipeline::setTemplates(std::vector<InvoiceTemplateRecord> templates) {
    templates_ = std::move(templates);
    templatesLoaded_ = true;
    rebuildLayout();
}

// Moving straight from one block to another does not rebuild. Only clearing the id does, because
// rebuildLayout holds back new layouts while an id is set and pages exist.
void InvoiceCanvasPipeline::setEditingBlockId(std::optional<std::string> id) {
    if (id == editingBlockId_) return;
    editingBlockId_ = std::move(id);
    if (!editingBlockId_) rebuildLayout();  // the changes made meanwhile are laid out now
}

// New images do not start a layout; listeners are only told to look again.
void InvoiceCanvasPipeline::setImages(DocumentImageMap images) {
    images_ = std::move(images);
    emit changed();
}

// Stands in for comparing whole configs: a template "t1" with the config "{}" gives "t1|2|" and
// the hash. A missing config and an empty one share a key. The hash is only dependable within one
// run of the program, so the key must not be stored.
std::string InvoiceCanvasPipeline::configKey(const InvoiceTemplateRecord& record) {
    const std::string text = record.config.value_or("");
    return record.id + "|" + std::to_string(text.size()) + "|" + std::to_string(std::hash<std::string>{}(text));
}

// Without a record the current state is kept. Otherwise a missing template or an unreadable config
// removes the pages and reports at once, and a usable document clears the error and goes to
// scheduleLayout.
void InvoiceCanvasPipeline::rebuildLayout() {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail) return;
    const auto chosen = pickInvoiceTemplate(detail->invoice, detail->customer, templates_, org_);
    if (!chosen) {
        laidOut_.reset();
        // Until the templates have arrived, finding none is expected and is not reported as an
        // error.
        if (!templatesLoaded_) {
            loadError_.reset();
        } else {
            loadError_ = templates_.empty() ? noTemplatesText : noMatchingTemplateText;
        }
        emit changed();
        return;
    }
    const std::string key = configKey(*chosen);
    // Rebuilds with an unchanged template reuse the decoded config. The result is kept whatever it
    // was, so a config that did not decode is not tried again until its key changes.
    if (!cachedConfigKey_ || *cachedConfigKey_ != key) {
        cachedConfig_ = decodeLayoutConfig(chosen->config);
        ++configDecodes_;
        cachedConfigKey_ = key;
    }
    activeConfig_ = cachedConfig_;
    auto document = InvoicePreviewBuilder::buildInvoiceDocument(*detail, chosen, org_);
    if (!document) {
        laidOut_.reset();
        loadError_ = unreadableConfigText;
        emit changed();
        return;
    }
    const bool hadError = loadError_.has_value();
    loadError_.reset();
    // Emitted now, because the layout result arrives later and listeners would show the old error
    // until then.
    if (hadError) emit changed();
    if (editingBlockId_ && laidOut_) return;
    scheduleLayout(std::move(*document));
}

void InvoiceCanvasPipeline::scheduleLayout(InvoiceDocument document) {
    // A burst of rebuilds gives one layout of the last document. Until the
    // window shows its first page there is nothing to coalesce with: each
    // document (the invoice, then its templates and organisation as they
    // arrive) is laid out at once, and only the last one's result is taken.
    scheduleSequence_.dropAll();
    pending_ = std::move(document);
    // With pages on screen, each call restarts the timer and replaces the waiting document, so
    // only the last of a burst is laid out. A timer already running is also respected when the
    // pages have been removed meanwhile.
    if (!laidOut_ && !debounce_->isActive()) {
        startLayout();
        return;
    }
    debounce_->start(timings_.layoutDebounce);
}

// Finds the invoice field a text block stands for: the first line that is exactly one of the two
// markers after trimming. "Betreft\n{{onderwerp}}" breaks at 7, goes on at 8 and gives
// projectDescription, whereas "Betreft {{onderwerp}}" on one line gives nothing.
std::optional<std::string> InvoiceCanvasPipeline::boundField(const std::optional<std::string>& content) {
    if (!content) return std::nullopt;
    const std::string& text = *content;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Line breaks: LF, VT, FF, CR, and U+0085, U+2028, U+2029 in UTF-8.
        std::size_t end = start;
        std::size_t breakLength = 0;
        while (end < text.size()) {
            // Plain char may be signed, in which case bytes such as 0xC2 would be negative and
            // never match.
            const unsigned char c = static_cast<unsigned char>(text[end]);
            if (c == '\n' || c == '\v' || c == '\f' || c == '\r') { breakLength = 1; break; }
            if (c == 0xC2 && end + 1 < text.size() && static_cast<unsigned char>(text[end + 1]) == 0x85) {
                breakLength = 2;
                break;
            }
            if (c == 0xE2 && end + 2 < text.size() && static_cast<unsigned char>(text[end + 1]) == 0x80 &&
                (static_cast<unsigned char>(text[end + 2]) == 0xA8 || static_cast<unsigned char>(text[end + 2]) == 0xA9)) {
                breakLength = 3;
                break;
            }
            ++end;
        }
        const std::string_view line = trimmedSpaces(std::string_view(text).substr(start, end - start));
        if (line == "{{onderwerp}}") return "projectDescription";
        if (line == "{{vrije_tekst}}") return "freeText";
        if (end >= text.size()) break;
        start = end + breakLength;
    }
    return std::nullopt;
}

// Needs the new pages and activeConfig_ in place, so it runs after the result is stored and before
// changed is emitted. The set is cleared first, so an invoice that is not a draft ends with no
// editable blocks. A text block counts only if its config content is bound to an invoice field.
void InvoiceCanvasPipeline::computeEditableBlockIds() {
    editable_.clear();
    const InvoiceDetail* detail = model_.state().record();
    if (!detail || !InvoiceEditorModel::isDraftStatus(detail->invoice.status) || !laidOut_) return;
    std::map<std::string, const BlockConfig*> index;
    if (activeConfig_)
        for (const auto& block : activeConfig_->blocks)
            if (block.id) index.emplace(*block.id, &block);  // the first of an id stays
    for (const auto& page : laidOut_->pages) {
        for (const auto& block : page.blocks) {
            switch (block.type) {
            case BlockType::customerBlock:
            case BlockType::documentMetaBlock:
            case BlockType::introBlock:
            case BlockType::lineItemsBlock:
            case BlockType::notesBlock: editable_.insert(block.id); break;
            case BlockType::textBlock: {
                const auto found = index.find(block.id);
                if (found != index.end() && boundField(found->second->content)) editable_.insert(block.id);
                break;
            }
            default: break;
            }
        }
    }
}

// Sorting makes the key independent of the order of images on the pages: "b" and "a" give "a|b".
// Without pages the key is empty.
std::string InvoiceCanvasPipeline::imagesKey() const {
    if (!laidOut_) return {};
    auto urls = collectImageURLs(laidOut_->pages);
    std::sort(urls.begin(), urls.end());
    std::string key;
    for (std::size_t i = 0; i < urls.size(); ++i) key += (i ? "|" : "") + urls[i];
    return key;
}

}  // namespace brevanto
