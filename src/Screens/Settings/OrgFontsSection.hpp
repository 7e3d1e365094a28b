#pragma once
// The organisation's own fonts in the design pane ("Lettertypen"): the upload
// of .ttf and .otf files (several at once, sent one by one with progress and
// a message per refused file), the list of families with a specimen in each
// family's face, and the sheet with the variants of one family, a live
// specimen per variant and their deletion. Every list load is followed by a
// forced pass of the organisation font sync, after which the faces are looked
// up in the layout engine's registry and drawn from their font data.
// Nothing is written to the database.
#include "Support/LatestOnly.hpp"
#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QRawFont>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/FontProfileModels.hpp"
#include "App/BackgroundWork.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "UI/BrevantoTokens.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace brevanto {

class OntwerpStijlModel;

namespace ui {
class ActivitySpinner;
class BrevantoButton;
class BrevantoTextField;
class SettingsGroup;
class TokenLabel;
}  // namespace ui

namespace OrgFonts {

// The largest font file the server takes; larger files are refused before a byte is read.
inline constexpr qint64 kMaxFileBytes = 2'097'152;
inline const QString kSampleText = QStringLiteral("The quick brown fox jumps over the lazy dog");
inline const QString kUploadOffline = QStringLiteral("Uploaden vereist een internetverbinding.");
inline const QString kUploadFailed = QStringLiteral(
    "Upload mislukt — controleer of het bestand een geldig .ttf of .otf bestand is (max 2 MB).");
inline const QString kDeleteFailed = QStringLiteral("Verwijderen mislukt.");
inline const QString kNotOnDevice = QStringLiteral(
    "Dit lettertype staat nog niet op dit apparaat — de voorbeelden hieronder tonen de standaardletter.");

// The name of a weight: the table name, else a weight word of the subfamily
// name, else the table name of the weight rounded to a hundred (100 to 900).
QString weightName(std::int64_t weight, const std::optional<std::string>& subfamilyName);
// The variant that stands for the family in previews: 400 normal, else the
// normal one closest to 400 (the earlier on a tie), else the first.
std::optional<NativeFontVariant> previewVariant(const std::vector<NativeFontVariant>& variants);
// The sheet's order: upright before any other style, then by rising weight;
// equal keys keep the server's order.
std::vector<NativeFontVariant> sortedVariants(std::vector<NativeFontVariant> variants);
// weightName, with " Italic" for the style "italic".
QString variantLabel(const NativeFontVariant& variant);
// "1 variant", "0 varianten", "3 varianten".
QString variantCount(std::size_t count);
// The typed sample without spaces and tabs at its ends; the standard sentence when nothing is left.
QString specimenSample(const QString& typed);
// The file-panel filters.
QStringList importFilters();

// What a face is asked by: a family, a CSS weight and a style.
struct FaceRequest {
    std::string family;
    double weight = 400;
    std::string style = "normal";
    std::string key() const;
};
// The request for a family's preview face.
FaceRequest previewRequest(const NativeFontFamily& family);
// The layout registry's answer as font data (none for a missing family or a face Qt cannot open).
std::optional<QByteArray> resolvedFaceData(const FaceRequest& request);

}  // namespace OrgFonts

// A specimen line: the text in a raw font (a face's own data) when there is
// one, else in a design-system style; one line, cut with an ellipsis.
class SpecimenText final : public QWidget {
public:
    SpecimenText(const QString& text, ui::BrevantoTokens::Typography::Style fallback, QWidget* parent = nullptr);
    void setText(const QString& text);
    // An invalid font draws the fallback style.
    void setRawFont(const QRawFont& font);
    QString text() const { return text_; }
    bool drawsRawFont() const { return font_.isValid(); }
    QString rawFamily() const { return font_.isValid() ? font_.familyName() : QString(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    ui::BrevantoTokens::Typography::Style fallback_;
    QRawFont font_;
};

class OrgFontsSection;

// The variants of one family: the header in the family's face, the sample
// field and one row per variant with its specimen and delete control.
class FontFamilyVariantsSheet final : public QDialog {
    Q_OBJECT
public:
    FontFamilyVariantsSheet(OrgFontsSection& section, NativeFontFamily family, QWidget* parent = nullptr);

    const NativeFontFamily& family() const { return family_; }
    // The newly loaded family of the same name.
    void setFamily(NativeFontFamily family);
    // The faces changed: the specimens are drawn again.
    void refreshFaces();
    QString sample() const { return sample_; }
    void setSample(const QString& sample);
    const std::optional<std::string>& deletingId() const { return deletingId_; }
    // Presses a variant's delete control.
    void deleteVariant(const std::string& variantId);
    bool showsMissingWarning() const;
    QList<SpecimenText*> specimens() const;
    QAbstractButton* doneButton() const;

private:
    struct VariantRow {
        std::string id;
        QWidget* widget = nullptr;
        ui::TokenLabel* title = nullptr;
        ui::TokenLabel* subfamily = nullptr;
        QWidget* spinner = nullptr;
        QAbstractButton* remove = nullptr;
        SpecimenText* specimen = nullptr;
    };
    VariantRow makeVariantRow(const std::string& id);
    // The family's values into the rows; the rows are made anew only when other variants are listed.
    void showVariants();
    OrgFontsSection& section_;
    NativeFontFamily family_;
    QString sample_ = OrgFonts::kSampleText;
    std::optional<std::string> deletingId_;
    SpecimenText* header_;
    ui::TokenLabel* count_;
    ui::TokenLabel* missing_;
    ui::BrevantoTextField* sampleField_;
    ui::SettingsGroup* rows_ = nullptr;
    QVBoxLayout* rowsHost_;
    ui::BrevantoButton* done_;
    std::vector<VariantRow> variantRows_;
};

class OrgFontsSection final : public QWidget {
    Q_OBJECT
public:
    struct FileOutcome {
        QString fileName;
        std::optional<QString> error;  // none: uploaded
    };

    OrgFontsSection(SettingsEnvironment& environment, OntwerpStijlModel& pane, QWidget* parent = nullptr);
    ~OrgFontsSection() override;

    // Loads the list, then runs the forced font sync and looks up the faces; `done` after all of it.
    void loadFonts(std::function<void()> done = {});
    // The file panel's choice, uploaded one by one; an empty list is no choice.
    void uploadFonts(const QStringList& paths);
    // Deletes a variant; `done` when the call (and on success the reload) is over.
    void deleteVariant(const std::string& variantId, std::function<void()> done = {});
    // Opens the variants sheet of a family in the list.
    void openFamily(const std::string& family);

    const std::vector<NativeFontFamily>& families() const { return families_; }
    bool isUploading() const { return uploading_; }
    const std::optional<QString>& fontError() const { return fontError_; }
    const std::vector<FileOutcome>& lastRun() const { return lastRun_; }
    int loadsFinished() const { return loadsFinished_; }
    FontFamilyVariantsSheet* sheet() const { return sheet_; }
    QAbstractButton* uploadButton() const;
    QAbstractButton* familyButton(const std::string& family) const;
    QWidget* emptyState() const { return empty_; }
    SpecimenText* familySpecimen(const std::string& family) const;
    // The face of a request at a size; invalid when the device lacks it.
    QRawFont rawFont(const OrgFonts::FaceRequest& request, qreal pixelSize) const;

signals:
    void changed();

private:
    struct Run {
        QStringList paths;
        int next = 0;
    };
    void choose();
    void showProgress();
    void startUploads(const QStringList& paths);
    void fileUploaded(const QString& path, const std::optional<QString>& error);
    void finishUploads();
    void finishLoad(std::uint64_t sequence, std::function<void()> done);
    void resolveFaces(std::uint64_t sequence, std::function<void()> done);
    void afterDelete();
    struct FamilyRow {
        std::string family;
        QAbstractButton* button = nullptr;
        SpecimenText* sample = nullptr;
        SpecimenText* title = nullptr;
        ui::TokenLabel* count = nullptr;
    };
    FamilyRow makeFamilyRow(const std::string& family);
    // The families into the list; its rows are made anew only when other families are listed.
    void showFamilies();
    void refresh();
    bool isOffline() const;
    bool isBlocked() const;

    SettingsEnvironment& environment_;
    OntwerpStijlModel& pane_;
    std::vector<NativeFontFamily> families_;
    std::map<std::string, QByteArray> faces_;  // by FaceRequest::key; only faces the device has
    bool uploading_ = false;
    std::optional<QString> fontError_;
    std::vector<FileOutcome> lastRun_;
    std::optional<Run> run_;
    LatestOnly loadSequence_;
    std::uint64_t appliedSequence_ = 0;
    std::uint64_t facesSequence_ = 0;
    int loadsFinished_ = 0;
    QPointer<FontFamilyVariantsSheet> sheet_;

    ui::BrevantoButton* upload_;
    ui::ActivitySpinner* spinner_;
    ui::TokenLabel* progress_;
    ui::TokenLabel* error_;
    QWidget* empty_ = nullptr;
    ui::SettingsGroup* list_ = nullptr;
    QVBoxLayout* listHost_;
    std::vector<FamilyRow> familyRows_;
    BackgroundWork work_;  // reads, uploads and loads end with the section
};

}  // namespace brevanto
