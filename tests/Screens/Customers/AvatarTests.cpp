// Picked pictures reduced for upload, and authorised avatars against the
// stand-in server.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>

#include "CustomerFixture.hpp"
#include "UI/Avatar.hpp"
#include "UI/AvatarPicker.hpp"
#include "UI/FileDialogs.hpp"

namespace brevanto::testing {
namespace {

// Gives the file bytes of a picture without touching the disk. The format is named because a
// buffer has no file extension to choose it by. A failed write is reported with EXPECT, as ASSERT
// cannot be used in a function that returns a value.
QByteArray encoded(const QImage& image, const char* format, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// A JPEG with an EXIF orientation of 6 (the camera was turned a quarter to the right).
QByteArray rotatedJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg = encoded(image, "jpeg");
    const char exif[] = {'\xFF', '\xE1', 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                         'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,             // TIFF header
                         0x00, 0x01,                                               // one entry
                         0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00,  // orientation 6
                         0x00, 0x00, 0x00, 0x00};
    // Position 2 is right behind the two-byte marker that starts a JPEG. The length is passed
    // along because the block contains zero bytes, at which a plain C string would end.
    jpeg.insert(2, QByteArray(exif, sizeof(exif)));
    return jpeg;
}

// Random pixels hardly compress, which makes the encoded picture a heavy one. The format must have
// 32 bits per pixel, as each line is written as QRgb values. The pixels differ from run to run, so
// tests may only rely on size and type.
QImage noise(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // RGB32 expects its unused top byte to be FF: a random 12345678 becomes FF345678. In other
        // formats the random alpha stays.
        for (int x = 0; x < width; ++x) line[x] = random->generate() | (format == QImage::Format_RGB32 ? 0xFF000000u : 0u);
    }
    return image;
}

TEST(PrepareAvatarImage, ReducesRotatesAndPicksTheFormat) {
    // The 40 x 20 picture has to come out as 20 x 40, turned upright but not enlarged to the 512
    // limit.
    const auto upright = ui::prepareAvatarImage(rotatedJpeg(40, 20));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->mimeType, QStringLiteral("image/jpeg"));
    // QImage::fromData does not apply an orientation tag, so this size is that of the pixels
    // themselves.
    EXPECT_EQ(QImage::fromData(upright->data).size(), QSize(20, 40));

    // Half-transparent and too wide: the longest side goes from 600 to 512, and the other from 300
    // to 300 x 512 / 600 = 256. It must stay PNG, because JPEG cannot hold transparency.
    QImage alpha(600, 300, QImage::Format_ARGB32);
    alpha.fill(QColor(0, 128, 255, 100));
    const auto png = ui::prepareAvatarImage(encoded(alpha, "png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->mimeType, QStringLiteral("image/png"));
    const QImage decodedPng = QImage::fromData(png->data);
    EXPECT_EQ(decodedPng.size(), QSize(512, 256));
    EXPECT_TRUE(decodedPng.hasAlphaChannel());

    // A noisy photo of 4000 x 3000 without transparency: JPEG at 512 x 384.
    const auto photo = ui::prepareAvatarImage(encoded(noise(4000, 3000, QImage::Format_RGB32), "png"));
    ASSERT_TRUE(photo);
    // The input was a PNG, so the output format follows from the missing transparency and not from
    // the type of the picked file.
    EXPECT_EQ(photo->mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(QImage::fromData(photo->data).size(), QSize(512, 384));
    EXPECT_LE(photo->data.size(), ui::kAvatarMaxBytes);

    // Bytes that are no picture, and no bytes at all, give an empty result and not an exception.
    EXPECT_FALSE(ui::prepareAvatarImage("geen afbeelding"));
    EXPECT_FALSE(ui::prepareAvatarImage({}));
}

class AuthorizedAvatarTest : public CustomerTest {};

// Two servers tell the cases apart: the token goes along to the server the user is signed in to,
// while the other one gets a plain request. Both pictures must show.
TEST_F(AuthorizedAvatarTest, SendsTheTokenOnlyToItsOwnServerAndKeepsInitialsOnFailure) {
    signIn();
    StandInServer elsewhere;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QByteArray png = encoded(picture, "png");
    // The replies are queued before the avatars exist, since an avatar fetches its picture without
    // a further call.
    server.enqueue("GET", "/api/uploads/a.png", StandInReply::text(200, png.toStdString(), "image/png"));
    elsewhere.enqueue("GET", "/b.png", StandInReply::text(200, png.toStdString(), "image/png"));
    server.enqueue("GET", "/api/uploads/gone.png", StandInReply::text(404, "niet gevonden"));

    const auto fetch = customersEnvironment().avatarFetch;
    ui::AuthorizedAvatar own(QStringLiteral("Acme BV"), QUrl(QString::fromStdString(server.baseURL() + "/api/uploads/a.png")),
                             std::nullopt, 32, false, fetch);
    ASSERT_TRUE(waitFor([&] { return own.showsPicture(); }));
    const auto ownRequests = server.requests("GET", "/api/uploads/a.png");
    ASSERT_EQ(ownRequests.size(), 1u);
    EXPECT_TRUE(ownRequests[0].header("Authorization").has_value());

    ui::AuthorizedAvatar other(QStringLiteral("Acme BV"), QUrl(QString::fromStdString(elsewhere.baseURL() + "/b.png")),
                               std::nullopt, 32, false, fetch);
    ASSERT_TRUE(waitFor([&] { return other.showsPicture(); }));
    const auto otherRequests = elsewhere.requests("GET", "/b.png");
    ASSERT_EQ(otherRequests.size(), 1u);
    // The picture has arrived by now, so the header is missing from a request that succeeded.
    EXPECT_FALSE(otherRequests[0].header("Authorization").has_value());

    // A changed address shows the initials at once; a 404 leaves them.
    own.setUrl(QUrl(QString::fromStdString(server.baseURL() + "/api/uploads/gone.png")));
    // Checked before any event is handled, so the old picture has to go within setUrl itself.
    EXPECT_FALSE(own.showsPicture());
    ASSERT_TRUE(waitFor([&] { return server.requests("GET", "/api/uploads/gone.png").size() == 1; }));
    // The server having seen the request does not mean the avatar has handled the reply. This
    // gives the 404 time to arrive before the initials are checked.
    letTimePass(std::chrono::milliseconds(100));
    EXPECT_FALSE(own.showsPicture());
    EXPECT_EQ(own.avatar()->initials(), QStringLiteral("AB"));

    ui::AuthorizedAvatar none(QStringLiteral("?"), std::nullopt, std::nullopt, 32, false, fetch);
    // Leaves room for a fetch that should not happen; without an address there is nothing to wait
    // for.
    letTimePass(std::chrono::milliseconds(50));
    EXPECT_FALSE(none.showsPicture());
}

// The picker gets its bytes through takeFile, so no file dialog opens. It has no address either,
// so a picture in view can only be the preview.
TEST_F(AuthorizedAvatarTest, PickerShowsThePreviewAndDropsItWhenAsked) {
    auto& dialogs = ui::FileDialogs::system();
    ui::AvatarPicker picker(QStringLiteral("Acme"), std::nullopt, 72, customersEnvironment().avatarFetch, dialogs);
    std::vector<QString> mimes;
    QObject::connect(&picker, &ui::AvatarPicker::picked, [&](const QByteArray&, const QString& mime) { mimes.push_back(mime); });
    // Bytes that cannot be read as a picture must not be reported as a choice.
    picker.takeFile("geen afbeelding");
    EXPECT_TRUE(mimes.empty());
    QImage photo(100, 50, QImage::Format_RGB32);
    photo.fill(Qt::green);
    picker.takeFile(encoded(photo, "jpeg"));
    // Exactly one report, already there when takeFile returns; the refused file before it added
    // none.
    ASSERT_EQ(mimes, std::vector<QString>{QStringLiteral("image/jpeg")});
    EXPECT_TRUE(picker.view()->showsPicture());
    ui::test::ScreenTest::grab(picker, "customers-avatar-picker");
    picker.clearPreview();
    EXPECT_FALSE(picker.view()->showsPicture());
}

}  // namespace
}  // namespace brevanto::testing
