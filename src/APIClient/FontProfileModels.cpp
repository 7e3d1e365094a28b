/*
 * Ties the members of the font and profile records to their JSON keys and says which keys a reply
 * must have. Each codingFields() builds its table once, on the first call, and hands out a
 * reference to that same table afterwards. The initialisation of such a local static is
 * thread-safe, so calls need no lock or set-up order.
 */
#include "APIClient/FontProfileModels.hpp"

namespace brevanto {

const CodingFields<NativeFontVariant>& NativeFontVariant::codingFields() {
    // The quoted keys are the server's names: a member can be renamed freely, a key cannot. A
    // required entry belongs to a plain member, an optional one to a std::optional member, so a
    // change of one needs a change of the other.
    static const CodingFields<NativeFontVariant> fields{
        field::required<&NativeFontVariant::id>("id"),
        field::required<&NativeFontVariant::weight>("weight"),
        field::required<&NativeFontVariant::style>("style"),
        field::required<&NativeFontVariant::displayName>("displayName"),
        field::optional<&NativeFontVariant::subfamilyName>("subfamilyName"),
        field::required<&NativeFontVariant::storageKey>("storageKey"),
        field::optional<&NativeFontVariant::postscriptName>("postscriptName"),
    };
    return fields;
}

const CodingFields<NativeFontFamily>& NativeFontFamily::codingFields() {
    static const CodingFields<NativeFontFamily> fields{
        field::required<&NativeFontFamily::family>("family"),
        field::required<&NativeFontFamily::variants>("variants"),
    };
    return fields;
}

const CodingFields<NativeFontUploadResult>& NativeFontUploadResult::codingFields() {
    // Unlike a listed variant, the upload reply names its family and has no subfamilyName, which
    // is why it has its own table.
    static const CodingFields<NativeFontUploadResult> fields{
        field::required<&NativeFontUploadResult::id>("id"),
        field::required<&NativeFontUploadResult::displayName>("displayName"),
        field::required<&NativeFontUploadResult::family>("family"),
        field::required<&NativeFontUploadResult::weight>("weight"),
        field::required<&NativeFontUploadResult::style>("style"),
        field::required<&NativeFontUploadResult::storageKey>("storageKey"),
        field::optional<&NativeFontUploadResult::postscriptName>("postscriptName"),
    };
    return fields;
}

const CodingFields<NativeProfile>& NativeProfile::codingFields() {
    static const CodingFields<NativeProfile> fields{
        field::required<&NativeProfile::id>("id"),
        field::required<&NativeProfile::name>("name"),
        field::required<&NativeProfile::email>("email"),
        field::optional<&NativeProfile::phone>("phone"),
        field::optional<&NativeProfile::image>("image"),
        field::required<&NativeProfile::createdAt>("createdAt"),
    };
    return fields;
}

const CodingFields<ProfilePhotoResponse>& ProfilePhotoResponse::codingFields() {
    // The image is required here but optional in NativeProfile, where a user may have none.
    static const CodingFields<ProfilePhotoResponse> fields{
        field::required<&ProfilePhotoResponse::image>("image"),
    };
    return fields;
}

}  // namespace brevanto
