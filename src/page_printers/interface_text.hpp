// Texts across the modules' C interfaces (module_interface.h, print_system_interface.h), as both
// sides of each write and read them: a text as a pointer and a length; a message written as
// snprintf writes, into a buffer the caller owns, returning the whole length; and the errno a
// module's function returns for a failure that no exception may carry across.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "page_printers/module_interface.h"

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

}  // namespace brenk::page_printers
