#pragma once
// What the invoice screens use of the application: the local invoices,
// customers and organisation, the stored sign-in, the REST client and the
// displayed sync status, the sync requests, the session's workers for the
// writes, sends and downloads that outlive a screen, signed-in web pages,
// the fonts and images of the pages, and the clock. The area's factories build it with
// `fromContext` and hand it down; the screens and models hold it by value.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Layout/LayoutImage.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class BackgroundWork;
class SyncAPIClient;
class TokenStore;
struct LaidOutPage;
struct ScreenContext;

struct InvoicesEnvironment {
    // The repositories; none while the database is replaced or signed out.
    std::function<std::optional<InvoiceRepository>()> invoices;
    std::function<std::optional<OrgRepository>()> org;
    // The customers the customer block's picker lists.
    std::function<std::optional<CustomerRepository>()> customers;
    // The stored sign-in (the organisation of a new draft); read on a worker.
    std::function<std::shared_ptr<TokenStore>()> tokenStore;
    // The client of the signed-in session; none while signed out.
    std::function<std::shared_ptr<const SyncAPIClient>()> client;
    // The displayed sync status is `offline`.
    std::function<bool()> isOffline;
    // Connects `changed` to every change of the displayed sync status, for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> changed)> onSyncStatusChanged;
    // Connects `changed` to each switch to another organisation's database, for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> changed)> onRepositoriesChanged;
    // Connects `changed` to each new minute, or each new Amsterdam day, of the
    // session's clock, for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> changed)> onMinuteChanged;
    std::function<void(QObject* owner, std::function<void()> changed)> onDayChanged;
    // Replays queued actions, then syncs, in the background.
    std::function<void()> syncNow;
    // The list's refresh: a pass through the one way to start one (syncNow),
    // `done` on the main thread when it ended.
    std::function<void(std::function<void()> done)> refreshPass;
    // The session's group: the editor's writes go on after it closes, and a
    // sign-out or an organisation switch cancels them and waits for them
    // before the database goes. None: nothing is written (a restore then
    // reports its failure).
    BackgroundWork* work = nullptr;
    // The receiver of results that must outlive a sheet or window (the
    // session's environment): a send, a download. None: nothing outlives them.
    QObject* lifetime = nullptr;
    // A result whose panel or screen has gone: the failure as the session's notice.
    std::function<void(const QString&)> reportNotice;
    // The signed-in user administers the organisation; the changes of that, while `owner` lives.
    std::function<bool()> isOrgAdmin;
    // Whether the server has told the role yet (without: it has). An unknown
    // role refuses nothing: the server decides when the action is sent.
    std::function<bool()> isOrgRoleKnown;
    std::function<void(QObject* owner, std::function<void()> changed)> onOrgAdminChanged;
    // Opens a page of the web application signed in (the template designer).
    std::function<void(const std::string& path)> openWebSession;
    // Makes the organisation's fonts usable, then calls done (main thread).
    std::function<void(const std::string& organizationId, std::function<void()> done)> syncFonts;
    // The images the pages refer to, on a worker, through the session's client
    // as it was when this was made; `known` are those loaded before. None while signed out.
    std::function<DocumentImageMap(const std::vector<LaidOutPage>&, DocumentImageMap known)> loadImages;
    // What "now" is (dates that cannot be read, a send's schedule): the
    // environment's clock, which fromContext gives.
    const Clock* clock = nullptr;

    static InvoicesEnvironment fromContext(ScreenContext& context);
};

}  // namespace brevanto
