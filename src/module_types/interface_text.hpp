// Texts across the modules' C interfaces (module_interface.h, print_system_interface.h), as both
// sides of each write and read them: a text as a pointer and a length; a message written as
// snprintf writes, into a buffer the caller owns, returning the whole length; the errno a
// module's function returns for a failure that no exception may carry across; and how a module
// is opened and its table taken, the version read before anything else.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "module_types/module_types.h"

namespace brenk::page_printers {

inline brenk_text plainText(std::string_view text) {
    return brenk_text{text.data(), text.size()};
}

inline std::string textOf(const brenk_text& text) {
    return text.data != nullptr ? std::string(text.data, text.size) : std::string();
}

// Writes at most `capacity` bytes of `text` with a terminating NUL; returns the length of the
// whole text, so a caller whose buffer was too small can tell.
inline std::size_t writeMessage(std::string_view text, char* message, std::size_t capacity) {
    if (message != nullptr && capacity > 0) {
        const std::size_t size = std::min(text.size(), capacity - 1);
        std::memcpy(message, text.data(), size);
        message[size] = '\0';
    }
    return text.size();
}

// Reads a message through `write(buffer, capacity)`, a function of the interface that writes
// one; asks again with a buffer of the whole length when the first was too small.
template <class Write>
std::string messageOf(Write write) {
    std::vector<char> buffer(256);
    std::size_t size = write(buffer.data(), buffer.size());
    if (size >= buffer.size()) {
        buffer.resize(size + 1);
        size = std::min(write(buffer.data(), buffer.size()), buffer.size() - 1);
    }
    return std::string(buffer.data(), size);
}

// The errno that a failure which escaped as an exception stands for.
inline int errorOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EIO;
    }
}

// How the loader of a module names things in what it says when the module cannot be used.
struct ModuleWords {
    const char* cannot;    // "the page printers cannot be loaded: "
    const char* folder;    // "the running program's folder is unknown"
    const char* takes;     // "this program takes version "
    const char* mismatch;  // " (the program and the module come from different builds)"
};

// Opens the module at `path` (an absolute path; `flags` as dlopen takes them, RTLD_NODELETE
// among them so that the module and its table stay mapped once the handle is closed) and returns
// the table that its entry point `entryName` gives; null with one line in `problem` when the path
// is not absolute, the module cannot be loaded, it has no such entry point, or the table's first
// member, its version, is not `version`. Nothing but the version is read before it is known.
template <class Table>
const Table* loadModuleTable(const std::string& path, int flags, const char* entryName, int version,
                             const ModuleWords& words, std::string& problem) {
    const std::string cannot = words.cannot;
    if (path.empty() || path[0] != '/') {
        problem = cannot + words.folder;
        return nullptr;
    }
    void* module = ::dlopen(path.c_str(), flags);
    if (module == nullptr) {
        const char* why = ::dlerror();
        problem = cannot + std::string(why != nullptr ? why : path + ": " + std::strerror(errno));
        return nullptr;
    }
    using Entry = const Table* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, entryName));
    const Table* table = entry != nullptr ? entry() : nullptr;
    ::dlclose(module);
    if (table == nullptr) {
        problem = cannot + path + " has no " + entryName;
        return nullptr;
    }
    if (table->version != version) {
        problem = cannot + path + " is a module of interface version " +
                  std::to_string(table->version) + ", and " + words.takes +
                  std::to_string(version) + words.mismatch;
        return nullptr;
    }
    return table;
}

}  // namespace brenk::page_printers
