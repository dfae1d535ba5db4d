/*
 * Tries each given name with dlopen, keeps the first handle that loads, and resolves functions
 * through it for bind.
 */
#include "engine/core/shared_library.h"

#include <dlfcn.h>

namespace engine {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        m_handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (m_handle) {
            // Forgets the message of an earlier name that failed.
            m_error.clear();
            return;
        }
        // dlerror may return null, which a std::string cannot take.
        const char* why = dlerror();
        m_error = why ? why : std::string("cannot load ") + name;
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (!m_handle) return nullptr;
    void* entry = dlsym(m_handle, name);
    if (!entry) m_error = std::string("no ") + name + " in the library";
    return entry;
}

}  // namespace engine
