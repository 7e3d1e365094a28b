/*
 * Loads libcurl at run time and hands out one table of its function pointers for the whole
 * process. The first call of curl() runs openCurl(), which opens the library, fills the slots by
 * symbol name and initialises libcurl last; later calls return the same table. A throw on that
 * path leaves no table behind, so callers never see a half-filled one.
 */
#include "APIClient/CurlLibrary.hpp"

#include <string>

#include "Support/LoadableModule.hpp"

#ifndef BREVANTO_CURL_SONAME
#define BREVANTO_CURL_SONAME "libcurl.so.4"
#endif

namespace brevanto {
namespace {

CurlLibrary openCurl() {
    void* handle = openSystemLibrary(BREVANTO_CURL_SONAME);
    CurlLibrary table{};
    // The slot's own type, taken from the curl header, gives the target of the cast, so a name
    // bound to the wrong slot would still compile. Keep slot and name in step.
    auto bind = [handle](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(systemLibrarySymbol(handle, BREVANTO_CURL_SONAME, name));
    };
    bind(table.global_init, "curl_global_init");
    bind(table.easy_init, "curl_easy_init");
    bind(table.easy_cleanup, "curl_easy_cleanup");
    bind(table.easy_setopt, "curl_easy_setopt");
    bind(table.easy_getinfo, "curl_easy_getinfo");
    bind(table.easy_strerror, "curl_easy_strerror");
    bind(table.multi_init, "curl_multi_init");
    bind(table.multi_cleanup, "curl_multi_cleanup");
    bind(table.multi_add_handle, "curl_multi_add_handle");
    bind(table.multi_remove_handle, "curl_multi_remove_handle");
    bind(table.multi_perform, "curl_multi_perform");
    bind(table.multi_poll, "curl_multi_poll");
    bind(table.multi_wakeup, "curl_multi_wakeup");
    bind(table.multi_info_read, "curl_multi_info_read");
    bind(table.share_init, "curl_share_init");
    bind(table.share_cleanup, "curl_share_cleanup");
    bind(table.share_setopt, "curl_share_setopt");
    bind(table.slist_append, "curl_slist_append");
    bind(table.slist_free_all, "curl_slist_free_all");
    bind(table.url, "curl_url");
    bind(table.url_cleanup, "curl_url_cleanup");
    bind(table.url_set, "curl_url_set");
    bind(table.url_get, "curl_url_get");
    bind(table.free, "curl_free");
    // Must follow the binding, since it calls through the table, and must come before the table is
    // handed out.
    if (table.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw ModuleUnavailable(std::string(BREVANTO_CURL_SONAME) + " could not be initialised");
    }
    return table;
}

}  // namespace

const CurlLibrary& curl() {
    // A failed opening is not kept: the next use tries again and reports again.
    static const CurlLibrary table = openCurl();
    return table;
}

}  // namespace brevanto
