#include "app/print_options.hpp"

#include <cstdint>

#include "base/control_bytes.hpp"

namespace brenk::app {

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace

ParsedPrintOption parsePrintOption(std::string_view text) {
    const auto eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    auto bad = [&](const std::string& why) {
        return ParsedPrintOption{std::nullopt, "printer option " + quoted(text) + ": " + why};
    };
    if (eq == std::string_view::npos) return bad("expected NAME=VALUE");
    if (name.empty()) return bad("no name before '='");
    if (!isLetter(name.front())) return bad("the name must start with a letter");
    for (char c : name)
        if (!isLetter(c) && !isDigit(c) && c != '-' && c != '_' && c != '.')
            return bad("the name may hold only letters, digits, '-', '_' and '.'");
    const std::string_view value = text.substr(eq + 1);
    if (value.empty()) return bad("no value after '='");
    for (char c : value)
        if (base::isControlByte(c)) return bad("the value holds a control character");
    return {PrintOption{std::string(name), std::string(value)}, ""};
}

}  // namespace brenk::app
