#pragma once
// A library opened while the game runs rather than linked, so that a start
// loads only what that run uses, and its functions found by name. The library
// is never closed: what it has set up stays for the rest of the process.

#include <dlfcn.h>

#include <string>
#include <type_traits>
#include <utility>

namespace engine {

class SharedLibrary {
public:
    /// Opens `file` (a soname); `what` names it in the reasons, as "no F in <what>".
    SharedLibrary(const char* file, std::string what) : what(std::move(what)) {
        handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            failure = error ? error : std::string(file) + ": not found";
        }
    }

    /// Sets `fn` to the function `name`, or leaves it null and keeps the first such miss as the reason.
    template <class Fn>
    void Find(Fn& fn, const char* name) {
        static_assert(std::is_pointer_v<Fn>);
        fn = handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
        if (!fn && failure.empty()) failure = "no " + std::string(name) + " in " + what;
    }

    /// True while the library opened and every function asked for was found.
    bool ok() const { return failure.empty(); }
    /// Why not, when not: the loader's message or the first missing function.
    const std::string& why() const { return failure; }

private:
    void* handle = nullptr;
    std::string what;
    std::string failure;
};

}  // namespace engine
