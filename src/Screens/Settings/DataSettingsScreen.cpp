/*
 * Shows the data pane: alerts on top, statistics in the middle and the export and import buttons
 * below. Every changed() from the model makes refresh() replace the statistics part, while the
 * alerts and buttons stay in place. Each button leads to a window-modal sheet that redraws itself
 * from the same model. An export runs in its sheet first and asks for a save location after the
 * sheet has closed; an import asks for a file first and opens its sheet afterwards. The model must
 * outlive both sheets, because their handlers read it.
 */
#include "Screens/Settings/DataSettingsScreen.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/UserFileWriter.hpp"
#include "UI/ApiKeyField.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoSelect.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/MetricTile.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/PaneAlerts.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SheetGeometry.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::ButtonTreatment;
using ui::TokenLabel;

namespace {

constexpr int kTileHeight = 100;

// A string_view need not end in a zero byte, so the length is passed along explicitly.
QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }
QString bytes(std::int64_t count) { return QString::fromStdString(DataTexts::formatBytes(count)); }

TokenLabel* wrapped(const QString& value, Style style, const ui::ColorToken& color) {
    auto* label = new TokenLabel(value, style, color);
    label->setWordWrap(true);
    return label;
}

QWidget* section(const QString& title, const QString& subtitle, QWidget* body) {
    using ui::layout::Column, ui::layout::Gap;
    auto* box = new QWidget;
    Column{
        Gap(Spacing::sm),
        new ui::SectionHeader(title, box),
        wrapped(subtitle, Style::caption, Colors::fgMuted),
        body,
    }.attachTo(box);
    return box;
}

// The texts of one metric tile. The label also becomes part of the widget's object name, so it
// should be unique within the pane's body if tiles are looked up by name.
struct Tile {
    QString label;
    QString value;
    QString subtext;
};

// Fills the grid row by row from the index: tile 0 goes to row 0, column 0, and tile 3 to row 1,
// column 1 (3 / 2 = 1, 3 % 2 = 1).
QWidget* tileGrid(const std::vector<Tile>& tiles, const std::optional<Tile>& fullWidth = std::nullopt) {
    auto* box = new QWidget;
    // Two tiles a row; the last one, when there is one, spans both columns.
    auto* grid = ui::layout::Grid{ui::layout::Gap(Spacing::md)}.attachTo(box);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        auto* tile = new ui::MetricTile(tiles[i].label, tiles[i].value, tiles[i].subtext, kTileHeight);
        // tileLabels() strips this prefix again to get the label back, so the two must change
        // together.
        tile->setObjectName(QStringLiteral("tile.") + tiles[i].label);
        grid->addWidget(tile, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    if (fullWidth) {
        auto* tile = new ui::MetricTile(fullWidth->label, fullWidth->value, fullWidth->subtext, kTileHeight);
        tile->setObjectName(QStringLiteral("tile.") + fullWidth->label);
        // Rounding up gives the first free row: four tiles fill rows 0 and 1, so this one lands in
        // row 2, and three tiles would also give (3 + 1) / 2 = 2. The last two arguments span one
        // row and two columns.
        grid->addWidget(tile, static_cast<int>((tiles.size() + 1) / 2), 0, 1, 2);
    }
    // Equal stretch factors let both columns grow at the same rate, whatever their texts.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return box;
}

// The title doubles as the object name, so changing the button's wording also changes the name it
// can be found by.
ui::BrevantoButton* iconButton(const QString& title, ui::BrevantoIcon icon, ButtonTreatment treatment) {
    auto* button = new ui::BrevantoButton(title, treatment);
    button->setLeadingIcon(icon);
    button->setObjectName(title);
    return button;
}

// Side by side while both fit, one above the other when they do not.
class ButtonRow final : public QWidget {
public:
    // Takes both widgets as children and positions them by hand in resizeEvent(), as there is no
    // layout. The fixed vertical policy keeps the row at the height it asks for.
    ButtonRow(QWidget* first, QWidget* second) : first_(first), second_(second) {
        first_->setParent(this);
        second_->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The hint depends on the current width, so it changes when the row switches between its two
    // arrangements. With buttons of 200 and 180 wide and a gap of, say, 8, it is 388 wide side by
    // side and 200 wide when stacked.
    QSize sizeHint() const override {
        const QSize a = first_->sizeHint(), b = second_->sizeHint();
        return fits(width()) ? QSize(a.width() + Spacing::sm + b.width(), std::max(a.height(), b.height()))
                             : QSize(std::max(a.width(), b.width()), a.height() + Spacing::sm + b.height());
    }
    // The minimum width is that of the wider button alone, not of the pair. A larger minimum would
    // keep the row from ever getting narrow enough to stack.
    QSize minimumSizeHint() const override {
        return {std::max(first_->sizeHint().width(), second_->sizeHint().width()), sizeHint().height()};
    }
    bool hasHeightForWidth() const override { return true; }
    // Judges the width it is asked about, not the current one, so a layout can learn the height
    // before it resizes the row.
    int heightForWidth(int w) const override {
        const QSize a = first_->sizeHint(), b = second_->sizeHint();
        return fits(w) ? std::max(a.height(), b.height()) : a.height() + Spacing::sm + b.height();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize a = first_->sizeHint(), b = second_->sizeHint();
        if (fits(width())) {
            first_->setGeometry(0, 0, a.width(), a.height());
            second_->setGeometry(a.width() + Spacing::sm, 0, b.width(), b.height());
        } else {
            // Stacked buttons keep their own width and are centred: in a row of 300, a button of
            // 200 starts at (300 - 200) / 2 = 50. Side by side they start at the left edge.
            first_->setGeometry((width() - a.width()) / 2, 0, a.width(), a.height());
            second_->setGeometry((width() - b.width()) / 2, a.height() + Spacing::sm, b.width(), b.height());
        }
        // The size hints depend on the width just received, so the surrounding layout has to be
        // told to ask for them again.
        updateGeometry();
    }

private:
    // The one test behind the hints, the height and the placement, so they agree on the
    // arrangement. An exact fit still counts as side by side.
    bool fits(int w) const { return first_->sizeHint().width() + Spacing::sm + second_->sizeHint().width() <= w; }
    QWidget* first_;
    QWidget* second_;
};

// Creates a sheet that blocks its parent window and is deleted by Qt once it closes. Callers open
// it with open(), which returns at once, so everything that follows must hang on its signals.
QDialog* makeSheet(QWidget* parent, const QString& title, QSize minimum, QSize ideal) {
    auto* sheet = new QDialog(parent);
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    ui::applyBrevantoScreenBackground(sheet);
    ui::fitSheetToScreen(sheet, minimum, ideal, parent);
    return sheet;
}

}  // namespace

DataSettingsScreen::DataSettingsScreen(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<DataSettingsModel>(environment.client)),
      fileDialogs_(environment.fileDialogs ? *environment.fileDialogs : ui::FileDialogs::system()) {
    // Without session work in the environment the model keeps its default session settings. This
    // has to happen before the first export or import starts.
    if (environment.work) model_->runAsSessionWork(PaneSessionWork::of(environment));
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap;
    setObjectName(QStringLiteral("settings.data"));
    auto* content = new QWidget;
    exportButton_ = iconButton(QStringLiteral("Exporteer al je data"), ui::BrevantoIcon::download, ButtonTreatment::primary);
    importButton_ =
        iconButton(QStringLiteral("Importeer een back-up"), ui::BrevantoIcon::upload, ButtonTreatment::secondary);
    // refresh() puts the rebuilt body under the alerts, above the actions.
    alerts_ = new ui::PaneAlerts(QString(), nullptr, Spacing::xl);
    // Bind fills column_ while the column is being built, and refresh() needs it to insert the
    // body. The first refresh() therefore comes at the end of the constructor.
    Column{
        Bind(&column_),
        Gap(Spacing::xl),
        alerts_,
        section(QStringLiteral("Acties"),
                QStringLiteral("Exporteer of importeer al je data als beveiligde .bvbs-back-up."),
                new ButtonRow(exportButton_, importButton_)),
    }.attachTo(content);
    ui::installPaneScaffold(this, QStringLiteral("Data"), content);
    connect(exportButton_, &QAbstractButton::clicked, this, &DataSettingsScreen::openExportSheet);
    connect(importButton_, &QAbstractButton::clicked, this, &DataSettingsScreen::openImport);
    connect(model_.get(), &DataSettingsModel::changed, this, &DataSettingsScreen::refresh);
    refresh();
}

// The sheets are children of this widget, so the QWidget base would delete them only after model_
// was destroyed, while their handlers still refer to it. They are deleted here first; a sheet that
// is not open is a null pointer, which delete accepts. Disconnecting beforehand keeps model
// signals from calling refresh() during the teardown.
DataSettingsScreen::~DataSettingsScreen() {
    disconnect(model_.get(), nullptr, this, nullptr);
    delete exportSheet_.data();
    delete importSheet_.data();
}

void DataSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loading on each show brings the figures up to date when the user returns to the pane.
    // Overlapping loads are sorted out by the model.
    model_->load();
}

// Reads the labels back from the object names, so "tile.Logos" gives "Logos". The list is empty
// when the body holds no tiles, as during loading.
QStringList DataSettingsScreen::tileLabels() const {
    QStringList labels;
    if (!body_) return labels;
    for (auto* tile : body_->findChildren<ui::MetricTile*>())
        labels << tile->objectName().mid(QStringLiteral("tile.").size());
    return labels;
}

bool DataSettingsScreen::showsLoadingRow() const {
    return body_ && body_->findChild<ui::ActivitySpinner*>() != nullptr;
}

// Shows one of three states: figures when there are any, a spinner while no answer has come, or
// neither when the first load failed and just the alert has something to say.
void DataSettingsScreen::refresh() {
    // Everything above the actions is rebuilt from the model.
    if (body_) {
        body_->hide();
        // Deletion waits for the event loop, so the old body is hidden first to keep it from
        // showing beside its replacement.
        body_->deleteLater();
    }
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch;
    body_ = new QWidget;
    alerts_->setState(false, model_->errorMessage());
    std::vector<BoxItem> items{Gap(Spacing::xl)};
    // Figures take precedence over the loading state, so a reload leaves the earlier figures on
    // screen without a spinner.
    if (const auto& stats = model_->stats()) {
        const auto& s = stats->storage;
        items.emplace_back(section(
            text(DataTexts::storageTitle), text(DataTexts::storageExplanation),
            tileGrid({{"Mirabo", bytes(s.byPrefix.mirabo), text(DataTexts::miraboLabel)},
                      {"Facturen", bytes(s.byPrefix.invoices), text(DataTexts::invoicePdfsLabel)},
                      {"Logos", bytes(s.byPrefix.logos), text(DataTexts::logosLabel)},
                      {"Lettertypen", bytes(s.byPrefix.fonts), text(DataTexts::fontsLabel)}},
                     Tile{"Totaal opslag", bytes(s.total), text(DataTexts::storageTotalLabel)})));
        const auto& r = stats->records;
        items.emplace_back(section(text(DataTexts::recordsTitle), text(DataTexts::recordsExplanation),
                                   tileGrid({{"Facturen", QString::number(r.invoices), QStringLiteral("Alle status")},
                                             {"Klanten", QString::number(r.contacts), QStringLiteral("Inclusief gearchiveerd")},
                                             {"Transacties", QString::number(r.transactions), QStringLiteral("Bank-bewegingen")},
                                             {"Totaal records", QString::number(r.total),
                                              text(DataTexts::recordsTotalExplanation)}})));
    } else if (!model_->isLoaded()) {
        auto* row = new QWidget;
        Row{Margins(Spacing::none, Spacing::xl), Stretch, new ui::ActivitySpinner(18, row), Stretch}.attachTo(row);
        items.emplace_back(row);
    }
    Column{std::move(items)}.attachTo(body_);
    // Position 0 holds the alerts, so 1 puts the body directly below them. An old body still
    // awaiting deletion moves down but stays hidden.
    column_->insertWidget(1, body_);
    body_->show();
}

void DataSettingsScreen::openExportSheet() {
    // A second click while the sheet exists does nothing, so there is one set of handlers on the
    // model at a time.
    if (exportSheet_) return;
    // Clears the error of an earlier attempt before the sheet is built, so the first update() does
    // not show it again.
    model_->beginExport();
    QDialog* sheet = makeSheet(this, QStringLiteral("Data exporteren"), QSize(480, 420), QSize(560, 520));
    exportSheet_ = sheet;
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch;
    auto* content = new QWidget;
    auto* errorHolder = Column{}.create();
    auto* password = new ui::ApiKeyField(QStringLiteral("Wachtwoord (optioneel)"), QString(),
                                         QStringLiteral("Leeg laten = onversleuteld"));
    password->setObjectName(QStringLiteral("export.password"));
    auto* cancel = new ui::BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::secondary);
    cancel->setObjectName(QStringLiteral("export.cancel"));
    auto* confirm = new ui::BrevantoButton(QStringLiteral("Exporteer"), ButtonTreatment::primary);
    confirm->setObjectName(QStringLiteral("export.confirm"));
    Column{
        Gap(Spacing::md),
        errorHolder,
        wrapped(QStringLiteral("We bundelen alle business-data (facturen, contacten, transacties, schema's, "
                               "instellingen, audit-log) plus PDFs, logo's en lettertypen tot één "
                               ".bvbs-bestand."),
                Style::bodySm, Colors::fg),
        wrapped(QStringLiteral("Sessies, 2FA-secrets, passkeys en OAuth-koppelingen worden bewust niet "
                               "meegenomen — die zijn machine-specifiek."),
                Style::caption, Colors::fgMuted),
        password,
        wrapped(QStringLiteral("Met wachtwoord wordt de inhoud versleuteld (PBKDF2 + AES-256-GCM). "
                               "Vergeet je het, dan kan niemand bij de data."),
                Style::caption, Colors::fgMuted),
        Row{Margins(Spacing::none, Spacing::sm, Spacing::none, Spacing::none), Gap(Spacing::sm), cancel, confirm,
            Stretch},
        Stretch,
    }.attachTo(content);
    auto* scaffold = ui::installPaneScaffold(sheet, QStringLiteral("Data exporteren"), content);

    // The lambda is copied into the connection, and the shared pointer makes that copy and the
    // local one refer to the same alert. The QPointer inside turns null when the alert is deleted
    // elsewhere.
    auto alert = std::make_shared<QPointer<QWidget>>();
    // Brings the sheet in line with the model after each change: input is blocked while an export
    // runs, and the old alert is removed before a new one is added, so errors do not pile up.
    auto update = [this, scaffold, confirm, cancel, errorHolder, alert] {
        const bool busy = model_->isExportBusy();
        scaffold->setDisabledContent(busy);
        confirm->setText(busy ? QStringLiteral("Bezig…") : QStringLiteral("Exporteer"));
        confirm->setEnabled(!busy);
        cancel->setEnabled(!busy);
        delete alert->data();
        if (const auto& error = model_->exportError()) {
            *alert = ui::BrevantoAlert::line(ui::SemanticTone::danger, *error);
            errorHolder->addWidget(*alert);
        }
    };
    // With the sheet as context object, Qt drops this connection when the sheet is deleted, so the
    // captured widgets are not used after that.
    connect(model_.get(), &DataSettingsModel::changed, sheet, update);
    connect(model_.get(), &DataSettingsModel::exportReceived, sheet, &QDialog::accept);
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, sheet, [this, password] { model_->exportBundle(password->text()); });
    // The save dialog opens only once the sheet has gone.
    connect(sheet, &QDialog::finished, this, [this] {
        // Queued, because finished() is emitted while the sheet is still closing. It is emitted
        // after a cancel as well; saveReceivedExport() then finds no bundle and returns.
        QMetaObject::invokeMethod(this, &DataSettingsScreen::saveReceivedExport, Qt::QueuedConnection);
    });
    // Sets the first state by hand, since no signal has reached the sheet yet. If an earlier
    // export is still running, the sheet opens in its busy state.
    update();
    sheet->open();
}

void DataSettingsScreen::saveReceivedExport() {
    auto bundle = model_->takeExport();
    if (!bundle) return;
    // The save dialog answers through a callback, after this function may have returned. The
    // shared pointer keeps the bytes alive until then and lets the callback be copied without
    // copying the bundle.
    auto data = std::make_shared<std::string>(std::move(bundle->data));
    fileDialogs_.saveFile(this, QStringLiteral("Data exporteren"), SettingsCalls::downloadsPath(bundle->fileName, QStringLiteral("back-up.bvbs")),
                          {ui::nameFilter(QStringLiteral("Brevanto-back-up"), {"bvbs"}), ui::allFilesFilter()},
                          [this, data](const QString& target) {
                              if (target.isEmpty()) return;  // cancelled: the bundle is dropped
                              // Pointer and size are passed separately, so zero bytes within the
                              // bundle do not cut it short. The file is requested with owner-only
                              // access, and a returned failure is shown to the user.
                              if (const auto failure = ui::writeUserFile(target, data->data(), data->size(),
                                                              ui::UserFileAccess::ownerOnly))
                                  ui::showUserFileFailure(this, *failure);
                          });
}

void DataSettingsScreen::openImport() {
    if (importSheet_) return;
    fileDialogs_.openFile(this, QStringLiteral("Importeer een back-up"),
                          {ui::nameFilter(QStringLiteral("Brevanto-back-up"), {"bvbs"}), ui::allFilesFilter()},
                          [this](const QString& chosen) {
                              // An empty path means the dialog was cancelled; the model is then
                              // left untouched and no sheet opens.
                              if (!chosen.isEmpty()) showImport(chosen);
                          });
}

void DataSettingsScreen::showImport(const QString& chosen) {
    // Checked again because the file dialog answers later, and a sheet may have been opened since
    // openImport() looked.
    if (importSheet_) return;
    // Must come before the first rebuild(), which reads the chosen file for its text and to decide
    // whether the import button is enabled.
    model_->pickedFile(chosen);

    QDialog* sheet = makeSheet(this, QStringLiteral("Data importeren"), QSize(480, 480), QSize(560, 640));
    importSheet_ = sheet;
    using ui::layout::Aligned, ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins,
        ui::layout::Row, ui::layout::Stretch;
    auto* content = new QWidget;
    // Holds the current form. rebuild() swaps its contents, while the scaffold and the password
    // field are created once and stay.
    auto* dynamic = Column{Gap(Spacing::md)}.create();
    Column{Gap(Spacing::md), dynamic, Stretch}.attachTo(content);
    auto* scaffold = ui::installPaneScaffold(sheet, QStringLiteral("Data importeren"), content);

    // The password survives redraws of the form.
    auto* password = new ui::ApiKeyField(QStringLiteral("Wachtwoord (alleen bij versleutelde bundle)"), QString(),
                                         QStringLiteral("Leeg laten als onversleuteld"), content);
    password->setObjectName(QStringLiteral("import.password"));
    password->hide();
    auto shown = std::make_shared<QPointer<QWidget>>();
    // Redraws the whole sheet from the model: the server's report once there is one, otherwise the
    // form with file, strategy and password. The old form is hidden and deleted later, not at
    // once, because the redraw can be triggered by a control inside it, such as the strategy
    // select.
    auto rebuild = [this, sheet, scaffold, dynamic, password, shown] {
        scaffold->setDisabledContent(model_->isImportBusy());
        if (*shown) {
            // The password field moves out before its old form goes.
            password->setParent(scaffold);
            password->hide();
            (*shown)->hide();
            (*shown)->deleteLater();
        }
        auto* box = new QWidget;
        std::vector<BoxItem> items{Gap(Spacing::md)};
        if (const auto& error = model_->importError())
            items.emplace_back(ui::BrevantoAlert::line(ui::SemanticTone::danger, *error));
        const auto& result = model_->importResult();
        // Both levels are optional. An answer without the inner result does not count as a report,
        // so the form stays in view.
        if (result && result->result) {
            const auto& outcome = *result->result;
            auto* counts = wrapped(QString::fromStdString(DataTexts::importCountsLine(outcome)), Style::bodySm, Colors::fg);
            counts->setObjectName(QStringLiteral("import.counts"));
            items.emplace_back(counts);
            if (result->manifest && result->manifest->orgName) {
                QString origin = QStringLiteral("Origin: ") + QString::fromStdString(*result->manifest->orgName);
                // Versions are added to the origin line when the report has them, bundle first and
                // running application second, as in "app v1.0 → v1.1, schema 5 → 6".
                if (outcome.versions)
                    origin += QStringLiteral(" — app v") + QString::fromStdString(outcome.versions->bundleApp) +
                              QStringLiteral(" → v") + QString::fromStdString(outcome.versions->runtimeApp) +
                              QStringLiteral(", schema ") + QString::fromStdString(outcome.versions->bundleSchema) +
                              QStringLiteral(" → ") + QString::fromStdString(outcome.versions->runtimeSchema);
                items.emplace_back(wrapped(origin, Style::caption, Colors::fg));
            }
            if (!outcome.warnings.empty()) {
                auto* warnings = new QWidget;
                warnings->setObjectName(QStringLiteral("import.warnings"));
                std::vector<BoxItem> lines{
                    Gap(Spacing::xs),
                    wrapped(QString::fromStdString(DataTexts::importWarningsLine(outcome)), Style::caption,
                            Colors::warnFg),
                };
                for (const auto& warning : DataTexts::shownWarnings(outcome))
                    lines.emplace_back(wrapped(QStringLiteral("• ") + QString::fromStdString(warning), Style::caption,
                                               Colors::warnFg));
                Column{std::move(lines)}.attachTo(warnings);
                items.emplace_back(warnings);
            }
            auto* done = new ui::BrevantoButton(QStringLiteral("Klaar"), ButtonTreatment::primary);
            done->setObjectName(QStringLiteral("import.done"));
            connect(done, &QAbstractButton::clicked, sheet, &QDialog::accept);
            items.emplace_back(Aligned(done, Qt::AlignLeft));
        } else {
            if (model_->pendingImport())
                items.emplace_back(wrapped(model_->selectedFileText(), Style::bodySm, Colors::fg));
            auto* strategy = ui::BrevantoSelect::required(
                QStringLiteral("Strategie"),
                {{QStringLiteral("Toevoegen aan deze organisatie"), QStringLiteral("new")},
                 {QStringLiteral("Vervangen — wis huidige data"), QStringLiteral("replace")}},
                QString::fromStdString(model_->importMode()), std::nullopt);
            strategy->setObjectName(QStringLiteral("import.strategy"));
            // Choosing a strategy makes the model emit changed(), which rebuilds the form. The new
            // select takes its value from the model, so the choice is kept and the explanation
            // below it follows.
            connect(strategy, &ui::BrevantoSelect::selectionChanged, model_.get(), [this](const QVariant& value) {
                model_->setImportMode(value.toString().toStdString());
            });
            items.emplace_back(strategy);
            if (model_->importMode() == "replace")
                items.emplace_back(wrapped(QStringLiteral("Verwijdert ALLE business-data van deze organisatie en vervangt "
                                                      "door de bundle. Niet ongedaan te maken."),
                                       Style::caption, Colors::warnFg));
            else
                items.emplace_back(wrapped(QStringLiteral("Bestaande data blijft staan; bundle-rijen worden ingevoegd met "
                                                      "huidige org-id (skip duplicates)."),
                                       Style::caption, Colors::fgMuted));
            items.emplace_back(password);
            const bool busy = model_->isImportBusy();
            auto* cancel = new ui::BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::secondary);
            cancel->setObjectName(QStringLiteral("import.cancel"));
            cancel->setEnabled(!busy);
            auto* confirm =
                new ui::BrevantoButton(busy ? QStringLiteral("Bezig…") : QStringLiteral("Importeer"), ButtonTreatment::primary);
            confirm->setObjectName(QStringLiteral("import.confirm"));
            // Disabled during a run and while no file is chosen; runImport() checks the same two
            // conditions itself.
            confirm->setEnabled(!busy && model_->pendingImport().has_value());
            connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
            // Adding data starts straight away, while replacing goes through a confirmation first.
            // The mode is read from the model at the click, so it is the strategy currently
            // selected.
            connect(confirm, &QAbstractButton::clicked, sheet, [this, sheet, password] {
                if (!model_->needsReplaceConfirmation()) {
                    model_->runImport(password->text());
                    return;
                }
                ui::DestructiveQuestion question{
                    QStringLiteral("Alle data vervangen?"), QString(),
                    QStringLiteral("Dit verwijdert ALLE huidige business-data van deze organisatie. "
                                   "Niet ongedaan te maken."),
                    QStringLiteral("Vervangen")};
                // The answer comes later through a callback, and the field may have been deleted
                // with its sheet by then. In that case nothing is started. The password is read
                // when the user confirms, not when the question appears.
                QPointer<ui::ApiKeyField> field(password);
                auto* box = ui::askDestructive(sheet, question, [this, field] {
                    if (field) model_->runImport(field->text());
                });
                box->setObjectName(QStringLiteral("import.replaceConfirm"));
            });
            items.emplace_back(Row{Margins(Spacing::none, Spacing::sm, Spacing::none, Spacing::none), Gap(Spacing::sm),
                                   cancel, confirm, Stretch});
        }
        Column{std::move(items)}.attachTo(box);
        // Taking the password into the new form hid it.
        if (!(result && result->result)) password->show();
        dynamic->addWidget(box);
        box->show();
        *shown = box;
    };
    connect(model_.get(), &DataSettingsModel::changed, sheet, rebuild);
    // Runs on every way of finishing the dialog, whether done or cancelled. It also returns the
    // strategy to "new", so a choice to replace does not carry over to the next import.
    connect(sheet, &QDialog::finished, this, [this] { model_->resetImport(); });
    rebuild();
    sheet->open();
}

}  // namespace brevanto
