#pragma once
// libcurl, as web requests use it: loaded with the first request, so that a
// run that makes none (every address in the settings empty) never loads it.

#include <curl/curl.h>

#include <string>

namespace engine {

/// libcurl's entry points, named as its functions without the curl_ prefix.
struct CurlLibrary {
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

/// libcurl, loaded and set up (curl_global_init) on the first call, which
/// must come before any request's thread starts; kept for the process.
/// nullptr, and error saying why, when it cannot be loaded.
const CurlLibrary* curlLibrary(std::string& error);

}  // namespace engine
