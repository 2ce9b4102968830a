#include "host/linux/names/host_file_names.hpp"

#include <cstdint>
#include <utility>

#include "base/control_bytes.hpp"
#include "base/cp437.hpp"

namespace brenk::platform::host {

std::optional<std::string> hostFileName(const Fcb& fcb) {
    auto part = [&](std::size_t from, std::size_t count) {
        std::string s;
        for (std::size_t i = 0; i < count; ++i)
            s.push_back(static_cast<char>(fcb.nameByte(from + i)));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    const std::string name = part(0, 8);
    const std::string extension = part(8, 3);
    std::string full = extension.empty() ? name : name + "." + extension;
    if (full.empty() || full == "." || full == "..") return std::nullopt;
    for (char c : full)
        if (c == '/' || static_cast<std::uint8_t>(c) < base::kFirstPrintable) return std::nullopt;
    return full;
}

std::string utf8Spelling(std::string_view codes) {
    return base::cp437ToUtf8(codes);
}

std::string nameCodes(std::string_view entry) {
    if (std::optional<std::string> codes = base::cp437FromUtf8(entry)) return *std::move(codes);
    return std::string(entry);
}

bool sameCodesIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (base::cp437Upper(static_cast<std::uint8_t>(a[i])) !=
            base::cp437Upper(static_cast<std::uint8_t>(b[i])))
            return false;
    return true;
}

}  // namespace brenk::platform::host
