// The organisation's logo section: the extension rules, the size checks
// before any read, uploads against the stand-in server, and the preview in
// the dark appearance.
#include <QBuffer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "Screens/Settings/OrgLogoSection.hpp"
#include "SettingsFixture.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/Theme.hpp"

namespace brevanto::testing {
namespace {

using json = nlohmann::json;
// Drives a logo section through imports and uploads against a scripted server, and checks the
// upload rules on their own in a table. The fixture routes the upload POST to a canned reply,
// answers logo fetches in-process and keeps the device settings in a temporary ini file. Tests
// write a picture into that directory, hand its path to the section and wait until uploading ends.
// They then compare the message, the request count and the preview, so a refused file shows up as
// a count that did not move.
constexpr const char* kLogoPath = "/api/native/v1/org-settings/logo";
const QByteArray kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="60">)"
                        R"(<rect width="200" height="60" fill="#101114"/><circle cx="30" cy="30" r="20" fill="#ffffff"/></svg>)";

QByteArray pngBytes(QColor colour, QSize size = {120, 40}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Matching ignores case, and the base name is dropped: "/t/Merk.SVG" goes out as "logo.svg". A
// path without an extension becomes "logo.png" but is typed image/jpeg, and an unlisted extension
// such as gif keeps its own ending with that same type. The paths are plain strings; no file is
// created for them.
TEST(LogoUploadFor, TheExtensionAloneDecidesNameAndType) {
    struct Case {
        const char* path;
        std::string fileName;
        std::string contentType;
        bool svg;
    };
    for (const Case& c : std::vector<Case>{{"/t/Merk.SVG", "logo.svg", "image/svg+xml", true},
                                           {"/t/merk.JPG", "logo.jpg", "image/jpeg", false},
                                           {"/t/merk.jpeg", "logo.jpeg", "image/jpeg", false},
                                           {"/t/merk.webp", "logo.webp", "image/webp", false},
                                           {"/t/merk.png", "logo.png", "image/png", false},
                                           {"/t/merk", "logo.png", "image/jpeg", false},
                                           {"/t/merk.gif", "logo.gif", "image/jpeg", false}}) {
        SCOPED_TRACE(c.path);
        const LogoUpload how = logoUploadFor(QString::fromUtf8(c.path));
        EXPECT_EQ(how.fileName, c.fileName);
        EXPECT_EQ(how.contentType, c.contentType);
        EXPECT_EQ(how.svg, c.svg);
        // The limits are binary multiples: 500 * 1024 = 512'000 for SVG and 2 * 1024 * 1024 =
        // 2'097'152 for the rest.
        EXPECT_EQ(how.maxBytes, c.svg ? 512'000 : 2'097'152);
    }
}

// Member order matters: the section receives a raw pointer to the settings, so it is declared
// after them and destroyed first. The directory comes before both, so it still exists when the
// settings are written out.
class OrgLogoTest : public SettingsTest {
protected:
    QTemporaryDir dir;
    std::unique_ptr<QSettings> device;
    SettingsEnvironment env;
    // Every URL the section asks for. An unchanged size shows that a preview was drawn without a
    // fetch.
    std::vector<QUrl> fetched;
    std::unique_ptr<OrgLogoSection> section;

    void SetUp() override {
        SettingsTest::SetUp();
        device = std::make_unique<QSettings>(dir.filePath("device.ini"), QSettings::IniFormat);
        // Both paths come from the uploaded part's file name, so "logo.svg" yields
        // "logos/pdf-logo.svg", which a later fetch can be traced back to.
        server.route("POST", kLogoPath, [](const RecordedRequest& request) {
            const std::string name = request.formParts.empty() ? "" : request.formParts.front().filename;
            return StandInReply::json(200, {{"logoPath", "logos/" + name}, {"logoPdfPath", "logos/pdf-" + name}});
        });
        env = environment();
        // Calls done before returning, so the preview can be checked right after a path is set.
        // Paths ending in .svg get a picture; all others count as a failed fetch.
        env.avatarFetch = [this](const QUrl& url, QObject*, std::function<void(std::optional<QByteArray>)> done) {
            fetched.push_back(url);
            done(url.path().endsWith(".svg") ? std::optional<QByteArray>(kSvg) : std::nullopt);
        };
        section = std::make_unique<OrgLogoSection>(env, device.get());
        section->resize(600, 320);
        section->show();
    }
    // The section goes first because it works with the settings and with callbacks that capture
    // this fixture. The theme is a process-wide instance, so a dark appearance left behind would
    // leak into the next test.
    void TearDown() override {
        section.reset();
        ui::Theme::instance().setAppearance(ui::Appearance::light);
        SettingsTest::TearDown();
    }
    QString file(const QString& name, const QByteArray& bytes) {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
    // Pads a real picture with trailing spaces to exactly the given size, leaving its header
    // intact. The size must be at least that of the unpadded picture, as nothing is cut off.
    QString fileOfSize(const QString& name, qint64 size) {
        QByteArray bytes = name.endsWith(".svg") ? kSvg : pngBytes(Qt::black);
        bytes.append(QByteArray(size - bytes.size(), ' '));
        return file(name, bytes);
    }
    // A timeout ends only this helper, not the calling test, whose own checks still run. A file
    // refused before upload leaves isUploading false, so the wait ends for it too.
    void importAndWait(const QString& path) {
        section->handleImport(path);
        ASSERT_TRUE(waitUntil([&] { return !section->isUploading(); }));
    }
};

TEST_F(OrgLogoTest, SizesAreCheckedBeforeAnythingIsReadOrSent) {
    struct Case {
        QString name;
        qint64 size;
        std::optional<QString> message;
    };
    // Each limit is tried from both sides, one byte apart. The accepted file follows the refused
    // one, so its empty message also proves that the earlier error was cleared.
    const std::vector<Case> cases{
        {"groot.png", 2'097'153, "Afbeelding mag maximaal 2 MB zijn."},
        {"precies.png", 2'097'152, std::nullopt},
        {"groot.svg", 512'001, "SVG mag maximaal 500 KB zijn."},
        {"precies.svg", 512'000, std::nullopt},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        importAndWait(fileOfSize(c.name, c.size));
        if (!c.message) ++sent;
        EXPECT_EQ(section->errorMessage(), c.message);
        EXPECT_EQ(server.count("POST", kLogoPath), sent);
        if (!c.message) {
            // The part has the full padded length, so the file is sent without being re-encoded or
            // trimmed.
            EXPECT_EQ(server.requests("POST", kLogoPath).back().formParts.front().content.size(), std::size_t(c.size));
        }
    }
    section->handleImport(dir.filePath("bestaat-niet.png"));
    EXPECT_EQ(section->errorMessage(), OrgLogoSection::kUnreadable);
    section->handleImport(QString());  // nothing chosen: the message goes
    EXPECT_FALSE(section->errorMessage());
    // One sync request for each of the two accepted uploads; the refused, missing and empty
    // choices add none.
    EXPECT_EQ(syncRequests, 2);
}

TEST_F(OrgLogoTest, ARasterShowsAtOnceAnSvgThenComesFromTheServerAndDarkInvertsIt) {
    section->setLogoPdfPath(std::nullopt);
    EXPECT_EQ(section->preview()->content(), LogoPreview::Content::placeholder);
    importAndWait(file("merk.png", pngBytes(QColor(200, 40, 40))));
    ASSERT_FALSE(section->errorMessage());
    EXPECT_EQ(section->preview()->content(), LogoPreview::Content::image);
    EXPECT_TRUE(fetched.empty());  // the local bytes, no fetch
    const auto part = server.requests("POST", kLogoPath).front().formParts.front();
    EXPECT_EQ(part.filename, "logo.png");
    EXPECT_EQ(part.contentType, "image/png");

    importAndWait(file("merk.svg", kSvg));
    ASSERT_EQ(fetched.size(), 1u);
    // The address is built from logoPdfPath in the upload reply, not from logoPath.
    EXPECT_EQ(fetched.front(), QUrl(QString::fromStdString(server.baseURL()) + "/api/uploads/logos/pdf-logo.svg"));
    EXPECT_EQ(section->preview()->content(), LogoPreview::Content::image);
    section->setLogoPdfPath("logos/ouder.png");  // the section's own upload wins over the row
    EXPECT_EQ(fetched.size(), 1u);

    // Taken before the appearance changes, as the reference for the same pixel later. No fixed
    // colour is needed: a red of 16 must turn into 239.
    const QRgb light = section->preview()->drawnImage().pixel(2, 2);
    ui::Theme::instance().setAppearance(ui::Appearance::dark);
    // Gives the section time to react, so that the check for no inversion is not made too early.
    letTimePass();
    EXPECT_FALSE(section->preview()->inverted());  // the choice is off
    section->invertToggle()->toggle()->click();
    EXPECT_TRUE(device->value("bv-logo-invert").toBool());
    EXPECT_TRUE(section->preview()->inverted());
    const QRgb dark = section->preview()->drawnImage().pixel(2, 2);
    EXPECT_EQ(qRed(dark), 255 - qRed(light));
    EXPECT_EQ(qAlpha(dark), qAlpha(light));
    grab(*section, "settings-logo-dark-inverted");
}

TEST_F(OrgLogoTest, FailuresKeepThePreviewAndSayWhatHappened) {
    // Starts from the failed state, which differs from both placeholder and image, so any change
    // by a failing upload would show.
    section->setLogoPdfPath("logos/kapot.png");  // the fetch gives nothing
    EXPECT_EQ(section->preview()->content(), LogoPreview::Content::failed);
    struct Case {
        const char* label;
        std::optional<StandInReply> reply;  // none: offline
        QString message;
    };
    // Server text is shown literally, markup included, as the 413 case proves. With an empty body
    // the status picks a fixed text.
    const std::vector<Case> cases{
        {"429", StandInReply::json(429, json::object()), "Te veel uploads. Wacht even en probeer opnieuw."},
        {"415", StandInReply::json(415, json::object()), "Het logo kon niet worden geüpload."},
        {"413 with text", StandInReply::json(413, {{"error", "Te <i>groot</i>"}}), "Te <i>groot</i>"},
        {"500", StandInReply::json(500, json::object()), "Upload mislukt. Controleer je verbinding en het bestand."},
        {"offline", std::nullopt, "Uploaden vereist een internetverbinding."},
    };
    const QString path = file("merk.png", pngBytes(Qt::blue));
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The offline case queues no reply and leaves the expected count alone, so the count check
        // proves that no request went out.
        offline = !c.reply;
        if (c.reply) {
            server.enqueue("POST", kLogoPath, *c.reply);
            ++sent;
        }
        importAndWait(path);
        EXPECT_EQ(section->errorMessage(), c.message);
        EXPECT_EQ(server.count("POST", kLogoPath), sent);
        EXPECT_EQ(section->preview()->content(), LogoPreview::Content::failed);
    }
    EXPECT_EQ(syncRequests, 0);
    grab(*section, "settings-logo-failed");
}

}  // namespace
}  // namespace brevanto::testing
