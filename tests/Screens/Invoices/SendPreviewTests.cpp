// The e-mail preview of the send sheet: the message text goes to the server,
// whose HTML is shown without reaching the network, or else its text; a
// failure shows its own line and keeps the last reply.
#include <gtest/gtest.h>

#include <QLabel>

#include "SendSheetFixture.hpp"
#include "UI/HTMLPreviewView.hpp"
#include "UI/VariableTextEditor.hpp"

namespace brevanto::testing {
namespace {

using email::SendMode;

// The tests set the server's answer with reply() first and then call pressPreview(), which runs
// one whole request from click to finished reply.
class SendPreviewTest : public SendSheetTest {
protected:
    std::string previewPath = kInvoicePath + "/preview-email";

    void reply(const nlohmann::json& body) {
        // The body is captured by value because the handler runs when the request arrives, after
        // the caller's temporary JSON is gone.
        server.route("POST", previewPath, [body](const RecordedRequest&) { return StandInReply::json(200, body); });
    }
    // A failed ASSERT in here leaves only this helper and the test carries on, so a caller must
    // check for itself that the sheet exists before using it.
    void pressPreview() {
        ASSERT_TRUE(sheet->previewButton()->isEnabled());
        sheet->previewButton()->click();
        // Checked right after the click with no event loop in between: the model must enter its
        // loading state, and the button must lock, within the click itself.
        EXPECT_TRUE(model().isLoadingPreview());
        EXPECT_FALSE(sheet->previewButton()->isEnabled());
        // Loading ends on a failure too, so the same helper serves the 409 case below.
        ASSERT_TRUE(waitUntil([&] { return !model().isLoadingPreview(); }));
        settle();
    }
};

TEST_F(SendPreviewTest, TheServersHtmlIsShownWithoutLoadingItsRemoteImage) {
    seedTemplates();
    open(SendMode::invoice());
    // The image, stylesheet and link all point at the recording server, so a fetch of one of them
    // would show up in its request counts.
    const std::string beacon = server.baseURL() + "/pixel.gif";
    const std::string html =
        "<html><head><link rel='stylesheet' href='" + server.baseURL() + "/mail.css'></head><body>"
        "<h2>Factuur 2025-0007</h2><p>Beste Bakkerij &lt;Noord&gt;,</p><p>Hierbij je factuur.</p>"
        "<img src='" + beacon + "' width='1' height='1'><p><a href='" + server.baseURL() +
        "/betaal'>Betaal nu</a></p><script>document.title='x'</script></body></html>";
    reply({{"text", "Beste Bakkerij <Noord>"}, {"html", html}});
    // The placeholder must reach the server unexpanded; the comparison covers the whole JSON
    // object, so an extra field would fail it as well.
    model().editBody("Mijn bericht {{klant_naam}}");
    pressPreview();

    const auto requests = server.requests("POST", previewPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json(), nlohmann::json({{"message", "Mijn bericht {{klant_naam}}"}}));
    ASSERT_NE(sheet->previewSheet(), nullptr);
    SendPreviewSheet& preview = *sheet->previewSheet();
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Voorbeeld"));
    ASSERT_NE(preview.htmlView(), nullptr);
    EXPECT_EQ(preview.textLabel(), nullptr);
    // The view must hand back the reply unchanged, script and image tag included, so remote
    // loading can't be prevented by rewriting the HTML.
    EXPECT_EQ(preview.htmlView()->documentHtml().toStdString(), html);
    EXPECT_TRUE(preview.htmlView()->toPlainText().contains(QStringLiteral("Hierbij je factuur.")));
    grab(preview, "send-preview-html");

    // A click on the link opens nothing and loads nothing.
    QSignalSpy activated(preview.htmlView(), &ui::HTMLPreviewView::linkActivated);
    // Emitting the signal stands in for a mouse click. The view must pass it on once as
    // linkActivated while its own source stays empty, meaning it did not navigate.
    emit preview.htmlView()->anchorClicked(QUrl(QString::fromStdString(server.baseURL() + "/betaal")));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(preview.htmlView()->source(), QUrl());
    settle();
    for (const char* path : {"/pixel.gif", "/mail.css", "/betaal"}) EXPECT_EQ(server.count("GET", path), 0u) << path;

    preview.closeButton()->click();
    settle();
    EXPECT_FALSE(model().showPreview());
    EXPECT_TRUE(model().previewResult().has_value());
}

TEST_F(SendPreviewTest, ATextReplyEmptyHtmlAndFailures) {
    open(SendMode::invoice());
    reply({{"text", "Beste klant,\n\n<b>niet vet</b>"}});
    pressPreview();
    ASSERT_NE(sheet->previewSheet(), nullptr);
    ASSERT_NE(sheet->previewSheet()->textLabel(), nullptr);
    EXPECT_EQ(sheet->previewSheet()->htmlView(), nullptr);
    EXPECT_EQ(sheet->previewSheet()->textLabel()->text(), QStringLiteral("Beste klant,\n\n<b>niet vet</b>"));
    // text() returns the same string whatever the format, so only this check proves that the tags
    // appear literally instead of as bold type.
    EXPECT_EQ(sheet->previewSheet()->textLabel()->textFormat(), Qt::PlainText);
    grab(*sheet->previewSheet(), "send-preview-text");
    sheet->previewSheet()->closeButton()->click();
    settle();

    reply({{"text", "tekst"}, {"html", ""}});
    pressPreview();
    ASSERT_NE(sheet->previewSheet()->htmlView(), nullptr);  // empty HTML is still HTML
    EXPECT_EQ(sheet->previewSheet()->htmlView()->toPlainText(), QString());
    sheet->previewSheet()->closeButton()->click();
    settle();

    // A failure keeps the old reply, opens nothing and says so until the next press.
    server.route("POST", previewPath, {});
    server.enqueue("POST", previewPath, StandInReply::json(409, {{"error", "Geen toegang"}}));
    pressPreview();
    EXPECT_EQ(sheet->previewSheet(), nullptr);
    // The model reports its own fixed text here, and the general errorMessage stays empty.
    EXPECT_EQ(model().previewError(), SendInvoiceModel::previewFailedText);
    EXPECT_TRUE(sheet->visibleTexts().contains(SendInvoiceModel::previewFailedText));
    ASSERT_TRUE(model().previewResult().has_value());
    // "tekst" comes from the second reply, the last one that succeeded.
    EXPECT_EQ(model().previewResult()->text, "tekst");
    EXPECT_EQ(model().errorMessage(), std::nullopt);

    // Holding the reply keeps the request pending so the loading line can be observed;
    // pressPreview() would wait for the end of loading.
    server.hold("POST", previewPath);
    sheet->previewButton()->click();
    EXPECT_EQ(model().previewError(), std::nullopt);
    settle();
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("Voorbeeld laden…")));
    EXPECT_FALSE(sheet->visibleTexts().contains(SendInvoiceModel::previewFailedText));
    // Let the held request finish so that the test does not end with a load still running.
    server.release("POST", previewPath);
    ASSERT_TRUE(waitUntil([&] { return !model().isLoadingPreview(); }));
}

}  // namespace
}  // namespace brevanto::testing
