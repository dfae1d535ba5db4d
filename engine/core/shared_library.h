#pragma once
// A system library opened when first needed rather than at start-up, so that
// a run that never makes a web request or opens the sound device never loads
// what those need.

#include <initializer_list>
#include <string>

namespace engine {

class SharedLibrary {
public:
    /// Opens the first of names (file names as the dynamic loader takes them)
    /// that loads; loaded() says whether one did, error() why not. The library
    /// stays loaded for the rest of the process, whatever becomes of this.
    explicit SharedLibrary(std::initializer_list<const char*> names);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    /// The loader's last message when nothing loaded; empty otherwise.
    const std::string& error() const { return m_error; }
    /// Points entry at the library's function called name; false (entry null,
    /// error() naming it) when the library has none or none loaded.
    template <class F>
    bool bind(F*& entry, const char* name) {
        entry = reinterpret_cast<F*>(symbol(name));
        return entry != nullptr;
    }

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace engine
