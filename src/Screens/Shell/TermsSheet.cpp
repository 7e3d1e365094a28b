/*
 * Builds the whole dialog in its constructor: a close button on top, and below it a column with
 * the title, the introduction, the texts from termsSections() and, if termsURL() gives a valid
 * address, a button for the browser. The column's items are first gathered in a vector because the
 * browser button is optional, and are laid out in one go at the end.
 */
#include "Screens/Shell/TermsSheet.hpp"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"

#include "Screens/Shell/ShellLook.hpp"
#include "Screens/Shell/ShellWidgets.hpp"
#include "Screens/Shell/TermsSections.hpp"

#ifndef BREVANTO_PUBLIC_SITE
// A build may define its own value, which must be a string literal because termsURL() pastes the
// path onto it at compile time. It should not end in a slash, as the path begins with one.
#define BREVANTO_PUBLIC_SITE "https://brevanto.nl"
#endif

namespace brevanto::shell {

QUrl TermsSheet::termsURL() {
    const QUrl url(QStringLiteral(BREVANTO_PUBLIC_SITE "/voorwaarden"), QUrl::StrictMode);
    // Strict parsing rejects malformed input instead of repairing it, but an address without a
    // scheme can still parse as valid. The relative check turns that case into an invalid QUrl
    // too, so callers need to test only isValid().
    return url.isValid() && !url.isRelative() ? url : QUrl();
}

TermsSheet::TermsSheet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("termsSheet"));
    setWindowTitle(QStringLiteral("Voorwaarden"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 680);
    resize(680, 880);
    paintBackground(this);
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Space, ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* close = new ui::BrevantoButton(QStringLiteral("Sluiten"), ui::ButtonTreatment::ghost, this);
    close->setObjectName(QStringLiteral("termsClose"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    auto* body = new QWidget(this);
    Column{
        Gap(Spacing::sm),
        Row{Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::none), close, Stretch},
        Stretched(body),
    }.attachTo(this);

    auto column = centeredColumn(body, 640, Spacing::md, Spacing::xl, true, false);
    auto* intro = label(QStringLiteral("Deze voorwaarden gelden voor iedereen die Brevanto gebruikt. We hebben ze zo "
                                       "eenvoudig mogelijk opgeschreven: wat je van ons mag verwachten, wat we van jou "
                                       "vragen en wat er met je gegevens gebeurt."),
                        TextStyle::bodySm, ColorRole::ink);
    intro->setWordWrap(true);
    // The date is fixed text and does not follow termsSections(), so a change of wording there
    // needs this line changed by hand.
    std::vector<BoxItem> items{label(QStringLiteral("Algemene voorwaarden"), TextStyle::title, ColorRole::ink),
                               label(QStringLiteral("Laatst bijgewerkt: 31 juli 2026"), TextStyle::bodySm, ColorRole::ink),
                               intro};
    for (const auto& section : termsSections()) {
        auto* header = new ui::SectionHeader(section.heading);
        auto* text = label(section.body, TextStyle::bodySm, ColorRole::ink);
        text->setWordWrap(true);
        items.emplace_back(Column{Margins(Spacing::none, Spacing::sm, Spacing::none, Spacing::none), Gap(Spacing::xs),
                                  header, text});
    }
    const QUrl url = termsURL();
    if (url.isValid()) {
        auto* open = secondaryButton(QStringLiteral("Open in browser"));
        open->setObjectName(QStringLiteral("termsOpenInBrowser"));
        // The address is captured by value, since the local variable is gone by the time of a
        // click.
        connect(open, &QAbstractButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        items.emplace_back(Space(Spacing::md));
        items.emplace_back(open);
    }
    items.emplace_back(Stretch);
    // The items are moved out here, so anything to be added must go in before this line.
    Column(std::move(items)).appendTo(column.content);
}

}  // namespace brevanto::shell
