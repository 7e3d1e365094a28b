#pragma once
// The 77 icons the design system carries. Each case's raw value is the name of
// its image in the UI resource; the images are drawn as templates: only their
// shape counts, the colour comes from where they are drawn.
#include <array>

#include "Domain/RawValue.hpp"

class QColor;
class QIcon;
class QPainter;
class QPixmap;
class QRectF;

namespace brevanto::ui {

enum class BrevantoIcon {
    dashboard,
    facturen,
    autoFactuur,
    offertes,
    contacten,
    bank,
    mirabo,
    btw,
    instellingen,
    uitloggen,
    bell,
    bellDot,
    check,
    clock,
    plus,
    chevronsUpDown,
    close,
    refresh,
    download,
    scan,
    search,
    ellipsis,
    organisatie,
    email,
    cloud,
    apparaat,
    info,
    server,
    facturatie,
    lock,
    shield,
    profiel,
    languages,
    variable,
    teamleden,
    integraties,
    agenda,
    systeemcontrole,
    data,
    avg,
    audit,
    billing,
    send,
    edit,
    trash,
    euro,
    eye,
    camera,
    image,
    folder,
    upload,
    warning,
    wifiOff,
    unlink,
    link,
    globe,
    briefcase,
    house,
    shuffle,
    archive,
    chevronLeft,
    chevronRight,
    palette,
    arrowUpCircle,
    undo,
    redo,
    chevronDown,
    checkCircle,
    xCircle,
    circleAlert,
    wrench,
    star,
    copy,
    panelRight,
    listFilter,
    sparkles,
    chart,
};

}  // namespace brevanto::ui

namespace brevanto {
template <>
struct RawValues<ui::BrevantoIcon> {
    static constexpr std::array<RawCase<ui::BrevantoIcon>, 77> cases{{
        {ui::BrevantoIcon::dashboard, "layout-dashboard"},
        {ui::BrevantoIcon::facturen, "file-text"},
        {ui::BrevantoIcon::autoFactuur, "calendar"},
        {ui::BrevantoIcon::offertes, "file-signature"},
        {ui::BrevantoIcon::contacten, "users"},
        {ui::BrevantoIcon::bank, "landmark"},
        {ui::BrevantoIcon::mirabo, "inbox"},
        {ui::BrevantoIcon::btw, "receipt"},
        {ui::BrevantoIcon::instellingen, "settings"},
        {ui::BrevantoIcon::uitloggen, "log-out"},
        {ui::BrevantoIcon::bell, "bell"},
        {ui::BrevantoIcon::bellDot, "bell-dot"},
        {ui::BrevantoIcon::check, "check"},
        {ui::BrevantoIcon::clock, "clock"},
        {ui::BrevantoIcon::plus, "plus"},
        {ui::BrevantoIcon::chevronsUpDown, "chevrons-up-down"},
        {ui::BrevantoIcon::close, "x"},
        {ui::BrevantoIcon::refresh, "refresh-cw"},
        {ui::BrevantoIcon::download, "download"},
        {ui::BrevantoIcon::scan, "scan-line"},
        {ui::BrevantoIcon::search, "search"},
        {ui::BrevantoIcon::ellipsis, "ellipsis"},
        {ui::BrevantoIcon::organisatie, "building-2"},
        {ui::BrevantoIcon::email, "mail"},
        {ui::BrevantoIcon::cloud, "cloud"},
        {ui::BrevantoIcon::apparaat, "smartphone"},
        {ui::BrevantoIcon::info, "info"},
        {ui::BrevantoIcon::server, "server"},
        {ui::BrevantoIcon::facturatie, "sliders-horizontal"},
        {ui::BrevantoIcon::lock, "lock"},
        {ui::BrevantoIcon::shield, "shield"},
        {ui::BrevantoIcon::profiel, "circle-user"},
        {ui::BrevantoIcon::languages, "languages"},
        {ui::BrevantoIcon::variable, "variable"},
        {ui::BrevantoIcon::teamleden, "users-round"},
        {ui::BrevantoIcon::integraties, "plug"},
        {ui::BrevantoIcon::agenda, "calendar-days"},
        {ui::BrevantoIcon::systeemcontrole, "activity"},
        {ui::BrevantoIcon::data, "database"},
        {ui::BrevantoIcon::avg, "shield-check"},
        {ui::BrevantoIcon::audit, "history"},
        {ui::BrevantoIcon::billing, "credit-card"},
        {ui::BrevantoIcon::send, "send"},
        {ui::BrevantoIcon::edit, "square-pen"},
        {ui::BrevantoIcon::trash, "trash-2"},
        {ui::BrevantoIcon::euro, "euro"},
        {ui::BrevantoIcon::eye, "eye"},
        {ui::BrevantoIcon::camera, "camera"},
        {ui::BrevantoIcon::image, "image"},
        {ui::BrevantoIcon::folder, "folder"},
        {ui::BrevantoIcon::upload, "upload"},
        {ui::BrevantoIcon::warning, "triangle-alert"},
        {ui::BrevantoIcon::wifiOff, "wifi-off"},
        {ui::BrevantoIcon::unlink, "unlink"},
        {ui::BrevantoIcon::link, "link"},
        {ui::BrevantoIcon::globe, "globe"},
        {ui::BrevantoIcon::briefcase, "briefcase"},
        {ui::BrevantoIcon::house, "house"},
        {ui::BrevantoIcon::shuffle, "shuffle"},
        {ui::BrevantoIcon::archive, "archive"},
        {ui::BrevantoIcon::chevronLeft, "chevron-left"},
        {ui::BrevantoIcon::chevronRight, "chevron-right"},
        {ui::BrevantoIcon::palette, "palette"},
        {ui::BrevantoIcon::arrowUpCircle, "circle-arrow-up"},
        {ui::BrevantoIcon::undo, "undo-2"},
        {ui::BrevantoIcon::redo, "redo-2"},
        {ui::BrevantoIcon::chevronDown, "chevron-down"},
        {ui::BrevantoIcon::checkCircle, "circle-check"},
        {ui::BrevantoIcon::xCircle, "circle-x"},
        {ui::BrevantoIcon::circleAlert, "circle-alert"},
        {ui::BrevantoIcon::wrench, "wrench"},
        {ui::BrevantoIcon::star, "star"},
        {ui::BrevantoIcon::copy, "copy"},
        {ui::BrevantoIcon::panelRight, "panel-right"},
        {ui::BrevantoIcon::listFilter, "list-filter"},
        {ui::BrevantoIcon::sparkles, "sparkles"},
        {ui::BrevantoIcon::chart, "bar-chart-3"},
    }};
};
}  // namespace brevanto

namespace brevanto::ui {

// A pixmap of px x px device-independent pixels (times devicePixelRatio device
// pixels) with the icon's shape filled in `color`, centred and not distorted.
// An image missing from the resource gives a transparent pixmap.
QPixmap brevantoIconPixmap(BrevantoIcon icon, int px, const QColor& color, double devicePixelRatio = 1.0);
// Draws the icon fitted and centred in `rect`.
void paintBrevantoIcon(QPainter& painter, const QRectF& rect, BrevantoIcon icon, const QColor& color);
// An icon for buttons, menus and actions, in the current appearance's text
// colours (fg; fgSubtle when disabled; accentInk when selected).
QIcon brevantoIcon(BrevantoIcon icon);
// The same, in one fixed colour for every mode.
QIcon brevantoIcon(BrevantoIcon icon, const QColor& color);

}  // namespace brevanto::ui
