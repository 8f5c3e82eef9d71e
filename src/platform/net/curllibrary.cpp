/*
 * Loads libcurl at run time with dlopen and fills the shared TCurlApi table from its exported
 * symbols. CurlApi runs Load at most once through call_once. Any exception Load throws is stored
 * and raised again on that call and every later one. Only a full success sets the flag that
 * CurlLoaded reads, and SetCurlLibraryName changes the file name only until then.
 */
#include "platform/net/curllibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tavolen {

namespace {

// CURLOPT_PROTOCOLS_STR, the newest option the client sets.
constexpr unsigned kOldestVersion = 0x075500;  // 7.85.0

// A function-local static, so the name is set up on first use whatever the order of static
// initialisation.
std::string &LibraryName() {
  static std::string name = kCurlLibraryName;
  return name;
}

std::once_flag loadOnce;
std::atomic<bool> loaded{false};
TCurlApi api;
std::exception_ptr loadError;

[[noreturn]] void Fail(const std::string &why) {
  throw std::runtime_error("libcurl could not be loaded: " + why);
}

template <class F>
void Resolve(void *library, const char *name, F &slot) {
  void *symbol = dlsym(library, name);
  // The handle is closed before throwing, so a missing function leaves no library open.
  if (!symbol) {
    dlclose(library);
    Fail(LibraryName() + " has no " + name);
  }
  slot = reinterpret_cast<F>(symbol);
}

// The packed number holds one byte each for major, minor and patch: 0x075500 gives "7.85.0".
std::string VersionText(unsigned number) {
  return std::to_string(number >> 16) + '.' + std::to_string((number >> 8) & 0xFF) + '.' +
         std::to_string(number & 0xFF);
}

void Load() {
  // Kept open for the rest of the run: libcurl's TLS back end does not
  // survive being unloaded.
  void *library = dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *why = dlerror();
    Fail(why ? why : LibraryName());
  }
#define TAVOLEN_RESOLVE(field) Resolve(library, "curl_" #field, api.field)
  TAVOLEN_RESOLVE(version_info);
  TAVOLEN_RESOLVE(global_init);
  TAVOLEN_RESOLVE(global_cleanup);
  TAVOLEN_RESOLVE(easy_init);
  TAVOLEN_RESOLVE(easy_cleanup);
  TAVOLEN_RESOLVE(easy_setopt);
  TAVOLEN_RESOLVE(easy_getinfo);
  TAVOLEN_RESOLVE(easy_strerror);
  TAVOLEN_RESOLVE(slist_append);
  TAVOLEN_RESOLVE(slist_free_all);
  TAVOLEN_RESOLVE(multi_init);
  TAVOLEN_RESOLVE(multi_cleanup);
  TAVOLEN_RESOLVE(multi_add_handle);
  TAVOLEN_RESOLVE(multi_remove_handle);
  TAVOLEN_RESOLVE(multi_perform);
  TAVOLEN_RESOLVE(multi_poll);
  TAVOLEN_RESOLVE(multi_info_read);
  TAVOLEN_RESOLVE(multi_strerror);
#undef TAVOLEN_RESOLVE

  const curl_version_info_data *version = api.version_info(CURLVERSION_NOW);
  // A null version record is reported as version 0.0.0.
  if (!version || version->version_num < kOldestVersion) {
    dlclose(library);
    Fail(LibraryName() + " is version " + VersionText(version ? version->version_num : 0) + "; " +
         VersionText(kOldestVersion) + " or later is needed");
  }
  const CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl initialisation failed: ") +
                             api.easy_strerror(rc));
  }
  // Stored last and with release order, so a thread that sees true through CurlLoaded's acquire
  // load also sees the filled table.
  loaded.store(true, std::memory_order_release);
}

}  // namespace

const TCurlApi &CurlApi() {
  // One attempt per run: a library that was missing at the first request
  // gives the same error at every later one.
  std::call_once(loadOnce, [] {
    try {
      Load();
    } catch (...) {
      loadError = std::current_exception();
    }
  });
  // loadError is written only inside call_once, which orders that write before every return from
  // call_once, so this read needs no lock.
  if (loadError) std::rethrow_exception(loadError);
  return api;
}

bool CurlLoaded() noexcept { return loaded.load(std::memory_order_acquire); }

void SetCurlLibraryName(const char *fileName) {
  if (!CurlLoaded()) LibraryName() = fileName;
}

}  // namespace tavolen
