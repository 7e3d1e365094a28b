/*
 * Sends a picture for a customer or contact person to the server, copies the answer into the local
 * row, and turns stored picture paths into full addresses. The upload comes after the sync passes
 * that a local-only record needs and before the local write, so a failed upload leaves the row's
 * avatar as it was.
 */
#include "App/AvatarUploader.hpp"

#include <QUrl>

#include "APIClient/AuditModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/UploadAPI.hpp"
#include "Persistence/CustomerRepository.hpp"

namespace brevanto {

AvatarUploader::AvatarUploader(Services services) : services_(std::move(services)) {}

bool AvatarUploader::isLocalOnly(const std::string& entity, const std::string& entityId) const {
    try {
        const CustomerRepository customers(services_.database);
        if (entity == "contactPerson") {
            const auto person = customers.fetchContactPerson(entityId);
            return person && person->syncState == "localOnly";
        }
        const auto customer = customers.fetchCustomer(entityId);
        return customer && customer->syncState == "localOnly";
    } catch (const std::exception&) {
        // A failed lookup counts as not local-only, so the upload goes ahead without waiting for a
        // sync.
        return false;
    }
}

void AvatarUploader::uploadAvatar(const std::string& entity, const std::string& entityId, std::string_view data,
                                  const std::string& mimeType, std::stop_token stop) const {
    // The state is read again before each pass: a synced record gets none, one accepted by the
    // first pass gets one. After two passes the upload is tried whatever the state is.
    for (int pass = 0; pass < 2 && isLocalOnly(entity, entityId); ++pass) {
        if (services_.syncPass) services_.syncPass(stop);
    }
    const AvatarUploadResponse answer =
        services_.apiClient->uploads().uploadAvatar(entity, entityId, std::string(data), mimeType, stop);
    // The table name is one of two constants, never the caller's text.
    const std::string_view table = entity == "contactPerson" ? "contact_person" : "customer";
    services_.database.write([&](DatabaseConnection& connection) {
        // SQL cannot bind a table name as a parameter, so it is joined into the text, while the
        // values are bound.
        connection.execute("UPDATE " + std::string(table) + " SET avatar_url = ?, revision = ? WHERE id = ?",
                           {answer.avatarUrl, answer.serverRevision, entityId});
    });
    if (services_.syncNow) services_.syncNow();
}

std::optional<std::string> AvatarUploader::avatarURL(const std::optional<std::string>& path,
                                                     const std::string& baseURL) {
    if (!path || path->empty()) return std::nullopt;
    const QUrl given(QString::fromStdString(*path), QUrl::StrictMode);
    if (given.isValid() && !given.scheme().isEmpty()) return path;
    // "//host/x" would leave the service's host: such a path is not ours.
    if (path->starts_with("//")) return std::nullopt;
    // "/x/a.png" stays as it is and "a.png" becomes "/api/uploads/a.png". Both start at the root,
    // so resolving them replaces any path in the base address.
    const std::string relative = path->front() == '/' ? *path : "/api/uploads/" + *path;
    const QUrl base(QString::fromStdString(baseURL), QUrl::StrictMode);
    const QUrl reference(QString::fromStdString(relative), QUrl::StrictMode);
    if (!base.isValid() || !reference.isValid()) return std::nullopt;
    const QUrl resolved = base.resolved(reference);
    // A base address without a scheme can still be valid but resolves to a relative result, which
    // is refused here.
    if (!resolved.isValid() || resolved.scheme().isEmpty()) return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace brevanto
