#pragma once
// The source document of a receipt, fetched from the server each time it is
// shown: a PDF or a photo. With both a document and a preview, the document
// gets 4 s before the preview is shown in its place (and replaced when the
// document arrives); a load still going after 35 s is reported as slow, with
// a retry. A retry starts a new generation: whatever the old one still
// brings is dropped.
#include "Support/LatestOnly.hpp"
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Persistence/InboxRecords.hpp"
#include "UI/RecordLoadState.hpp"

class QScrollArea;
class QLabel;

namespace brevanto {

class SyncAPIClient;

namespace ui {
class RecordLoadStateView;
}

struct MiraboDocumentContent {
    enum class Kind { pdf, image };
    Kind kind = Kind::pdf;
    QByteArray data;
    bool operator==(const MiraboDocumentContent&) const = default;
};

// Whether a document path's bytes are shown as a PDF: ".pdf", and any ending
// that is no known image (".jpg", ".jpeg", ".png", ".heic", ".webp"); no path: an image.
bool isPdfDocumentPath(const std::optional<std::string>& path);

// Decodes receipt image bytes: HEIC/HEIF through libheif, everything else
// through QImageReader; both refuse pictures above the allocation limit. A
// null image when the bytes do not decode.
QImage decodeReceiptImage(const QByteArray& bytes);

class MiraboDocumentLoader : public QObject {
    Q_OBJECT
public:
    using State = ui::RecordLoadState<MiraboDocumentContent>;
    static constexpr std::chrono::milliseconds kGrace{4000};
    static constexpr std::chrono::milliseconds kSlowLoad{35000};

    static inline const char* kNotFoundTitle = "Geen document beschikbaar";
    static inline const char* kNotFoundMessage = "Er is geen PDF of foto bij deze bon gevonden.";
    static inline const char* kSessionExpired = "Sessie verlopen — log opnieuw in.";
    static inline const char* kLoadFailed =
        "Het document kon niet worden geladen. Controleer je verbinding en probeer het opnieuw.";
    static inline const char* kNotOnServer = "Document niet beschikbaar op de server.";
    static inline const char* kSlow = "Het document laden duurt langer dan verwacht. Controleer je verbinding.";

    MiraboDocumentLoader(std::function<std::shared_ptr<const SyncAPIClient>()> client, IncomingInvoiceRecord record,
                         TimerFactory timers = qtTimerFactory(), QObject* parent = nullptr);
    ~MiraboDocumentLoader() override;

    const State& state() const { return state_; }
    std::uint64_t generation() const { return generation_.newest(); }
    // Starts the load and the slow-load watcher of the current generation.
    void start();
    // "Opnieuw proberen": loading, a new generation, and start.
    void retry();
    // A different receipt, or a document that arrived or changed, restarts the
    // load; other changes of the record do not.
    void setRecord(const IncomingInvoiceRecord& record);

signals:
    void stateChanged();

private:
    enum class Outcome { content, notFound, unauthorized, failure };
    struct Fetch {
        Outcome outcome = Outcome::failure;
        std::optional<MiraboDocumentContent> content;
        bool noData = false;
    };
    void apply(State state);
    void fetchDocument(std::function<void(Fetch)> then);
    void loadDirect();
    void loadWithGrace();
    void graceOver();
    void previewDone(bool shown);
    void documentArrived(Fetch fetch);
    void finishAfterPreview();

    std::function<std::shared_ptr<const SyncAPIClient>()> client_;
    IncomingInvoiceRecord record_;
    std::unique_ptr<SingleShotTimer> graceTimer_;
    std::unique_ptr<SingleShotTimer> slowTimer_;
    State state_;
    LatestOnly generation_;
    // The raced load of the current generation.
    bool raceDecided_ = false;
    bool previewRunning_ = false;
    bool previewShown_ = false;
    std::optional<Fetch> document_;
    std::vector<BackgroundWork::JobHandle> jobs_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

// A zoomable receipt photo: fitted to the view at scale 1, pinch zoom from 1 to 5.
class MiraboImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 5.0;
    explicit MiraboImageView(const QByteArray& data, QWidget* parent = nullptr);
    bool hasImage() const { return !image_.isNull(); }
    double zoom() const { return zoom_; }
    // A pinch in progress (`scale` relative to its start) and its end.
    void pinch(double scale);
    void endPinch();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutImage();
    QImage image_;
    double zoom_ = 1.0;
    double pinch_ = 1.0;
    QScrollArea* scroll_ = nullptr;
    QLabel* picture_ = nullptr;
};

// The document shown in the detail screen (and, with the dialog, in a sheet).
class MiraboDocumentPane : public QWidget {
    Q_OBJECT
public:
    // Takes over the loader.
    explicit MiraboDocumentPane(MiraboDocumentLoader* loader, QWidget* parent = nullptr);
    MiraboDocumentLoader& loader() const { return *loader_; }
    ui::RecordLoadStateView* stateView() const { return view_; }

protected:

private:
    void refresh();
    MiraboDocumentLoader* loader_;
    ui::RecordLoadStateView* view_;
    std::optional<MiraboDocumentLoader::State> shown_;
};

class MiraboDocumentSheet : public QDialog {
    Q_OBJECT
public:
    MiraboDocumentSheet(MiraboDocumentLoader* loader, QWidget* parent);
    MiraboDocumentPane* pane() const { return pane_; }
    QSize sizeHint() const override { return {760, 1040}; }

private:
    MiraboDocumentPane* pane_;
};

}  // namespace brevanto
