#pragma once
// libcurl, opened the first time an address is read or a request is sent
// rather than by the dynamic loader at start: with the TLS, Kerberos, LDAP and
// name libraries it pulls in it was the largest part of the work done before
// the first window could be painted. The table holds the functions the
// transport and the address parser use, under their names without "curl_".
#include <curl/curl.h>

namespace brevanto {

struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_share_init) share_init;
    decltype(&curl_share_cleanup) share_cleanup;
    decltype(&curl_share_setopt) share_setopt;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_free) free;
};

// The library, opened and initialised (curl_global_init) once; thread-safe.
// Throws ModuleUnavailable (Support/LoadableModule.hpp), naming the library and
// why, when it cannot be opened or lacks one of the functions.
const CurlLibrary& curl();

}  // namespace brevanto
