// A system library loaded while the program runs (dlopen) rather than linked in, so that a run
// that does not need it never maps it: the PDF's HarfBuzz, fontconfig, terminfo. It stays mapped
// once loaded (RTLD_NODELETE), as these libraries keep state of their own; its functions are
// taken by name with the types their headers give them.
#pragma once

#include <dlfcn.h>

#include <string>

namespace brenk::base {

class SharedLibrary {
  public:
    // `soname` as the loader finds it ("libtinfo.so.6").
    explicit SharedLibrary(const char* soname)
        : name_(soname), handle_(::dlopen(soname, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE)) {
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            failure_ = why != nullptr ? why : name_ + " could not be loaded";
        }
    }
    ~SharedLibrary() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets `function` to the library's `symbol` (nullptr when the library or the symbol is
    // missing; the first missing symbol is what problem() names).
    template <class Function>
    void take(Function& function, const char* symbol) {
        function =
            handle_ != nullptr ? reinterpret_cast<Function>(::dlsym(handle_, symbol)) : nullptr;
        if (function == nullptr && handle_ != nullptr && missing_.empty()) missing_ = symbol;
    }

    // "" when the library is loaded with every function taken, else why not: the loader's
    // reason, or "libx.so.1 lacks x_function".
    std::string problem() const {
        if (handle_ == nullptr) return failure_;
        return missing_.empty() ? "" : name_ + " lacks " + missing_;
    }

  private:
    std::string name_;
    void* handle_;
    std::string failure_;
    std::string missing_;
};

}  // namespace brenk::base
