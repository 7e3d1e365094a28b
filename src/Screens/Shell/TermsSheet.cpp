#include "Screens/Shell/TermsSheet.hpp"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/SectionHeader.hpp"

#include "Screens/Shell/ShellLook.hpp"
#include "Screens/Shell/ShellWidgets.hpp"
#include "Screens/Shell/TermsSections.hpp"

#ifndef BREVANTO_PUBLIC_SITE
#define BREVANTO_PUBLIC_SITE "https://brevanto.nl"
#endif

namespace brevanto::shell {

QUrl TermsSheet::termsURL() {
    const QUrl url(QStringLiteral(BREVANTO_PUBLIC_SITE "/voorwaarden"), QUrl::StrictMode);
    return url.isValid() && !url.isRelative() ? url : QUrl();
}

TermsSheet::TermsSheet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("termsSheet"));
    setWindowTitle(QStringLiteral("Voorwaarden"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 680);
    resize(680, 880);
    paintBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 0);
    auto* close = new ui::BrevantoButton(QStringLiteral("Sluiten"), ui::ButtonTreatment::ghost, this);
    close->setObjectName(QStringLiteral("termsClose"));
    toolbar->addWidget(close);
    toolbar->addStretch(1);
    outer->addLayout(toolbar);
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);

    auto* body = new QWidget(this);
    outer->addWidget(body, 1);
    auto column = centeredColumn(body, 640, 12, 24, true, false);
    column.content->addWidget(label(QStringLiteral("Algemene voorwaarden"), TextStyle::title, ColorRole::ink));
    column.content->addWidget(label(QStringLiteral("Laatst bijgewerkt: 31 juli 2026"), TextStyle::bodySm, ColorRole::ink));
    auto* intro = label(QStringLiteral("Deze voorwaarden gelden voor iedereen die Brevanto gebruikt. We hebben ze zo "
                                       "eenvoudig mogelijk opgeschreven: wat je van ons mag verwachten, wat we van jou "
                                       "vragen en wat er met je gegevens gebeurt."),
                        TextStyle::bodySm, ColorRole::ink);
    intro->setWordWrap(true);
    column.content->addWidget(intro);
    for (const auto& section : termsSections()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        block->setContentsMargins(0, 8, 0, 0);
        block->addWidget(new ui::SectionHeader(section.heading));
        auto* text = label(section.body, TextStyle::bodySm, ColorRole::ink);
        text->setWordWrap(true);
        block->addWidget(text);
        column.content->addLayout(block);
    }
    const QUrl url = termsURL();
    if (url.isValid()) {
        auto* open = secondaryButton(QStringLiteral("Open in browser"));
        open->setObjectName(QStringLiteral("termsOpenInBrowser"));
        column.content->addSpacing(12);
        column.content->addWidget(open);
        connect(open, &QAbstractButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
    }
    column.content->addStretch(1);
}

}  // namespace brevanto::shell
