/*
 * Fills one static table of libcurl's functions from the system's shared library on the first
 * call, then hands out that same table, or the same failure, for the rest of the process.
 */
#include "engine/web/curl_library.h"

#include "engine/core/shared_library.h"

namespace engine {

const CurlLibrary* curlLibrary(std::string& error) {
    static SharedLibrary library{"libcurl.so.4", "libcurl-gnutls.so.4"};
    static CurlLibrary curl;
    static const bool ready = [] {
        decltype(&curl_global_init) globalInit = nullptr;
        // The chain stops at the first name that fails to bind, so globalInit is called only once
        // every pointer is set.
        return library.loaded() && library.bind(globalInit, "curl_global_init") &&
               library.bind(curl.easy_init, "curl_easy_init") && library.bind(curl.easy_setopt, "curl_easy_setopt") &&
               library.bind(curl.easy_perform, "curl_easy_perform") && library.bind(curl.easy_getinfo, "curl_easy_getinfo") &&
               library.bind(curl.easy_cleanup, "curl_easy_cleanup") && library.bind(curl.easy_strerror, "curl_easy_strerror") &&
               globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    if (ready) return &curl;
    error = "cannot load libcurl: " + (library.error().empty() ? std::string("its set-up failed") : library.error());
    return nullptr;
}

}  // namespace engine
