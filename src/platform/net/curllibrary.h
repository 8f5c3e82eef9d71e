#pragma once

#include <curl/curl.h>

// libcurl is opened when the first request is made, not when the program is
// loaded: the program starts without it, and a missing library is an error
// of that request instead of a program that does not start. Only the API's
// types come from its headers; every function is resolved from the library.
namespace tavolen {

// The shared library opened, by its soname.
inline constexpr const char *kCurlLibraryName = "libcurl.so.4";

// The functions of libcurl that the HTTP client calls.
struct TCurlApi {
  decltype(&curl_version_info) version_info;
  decltype(&curl_global_init) global_init;
  decltype(&curl_global_cleanup) global_cleanup;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_strerror) multi_strerror;
};

// Opens libcurl, resolves its functions and runs curl_global_init, once per
// process, at the first call; later calls return the same table. Call it on
// the main thread (the HTTP client's constructor does). Throws
// std::runtime_error when the library is missing, lacks a function, is too
// old or cannot be initialised; the next call then tries again.
const TCurlApi &CurlApi();

// Whether CurlApi() has succeeded in this process.
bool CurlLoaded() noexcept;

// For tests: the file that the first CurlApi() opens instead of
// kCurlLibraryName. No effect once the library is loaded.
void SetCurlLibraryName(const char *fileName);

}  // namespace tavolen
