#include "web/table_view.hpp"

#include <array>
#include <cctype>
#include <optional>

#include "base/cp437.hpp"
#include "scores/csv_import.hpp"
#include "scores/csv_rows.hpp"
#include "scores/encodings.hpp"

namespace brenk::web {

namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A column as a number ("3") or as a spreadsheet's letters ("C", "AA").
std::optional<std::size_t> columnNumber(std::string_view s) {
    if (s.empty() || s.size() > 6) return std::nullopt;
    std::size_t n = 0;
    if (std::isdigit(static_cast<unsigned char>(s[0]))) {
        for (char c : s) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        return n;
    }
    for (char c : s) {
        const int u = std::toupper(static_cast<unsigned char>(c));
        if (u < 'A' || u > 'Z') return std::nullopt;
        n = n * 26 + static_cast<std::size_t>(u - 'A' + 1);
    }
    return n;
}

}  // namespace

TableView tableOf(std::string_view bytes, const ImportChoices& choices) {
    using namespace scores;
    TableView view;
    TextConverter converter;
    std::optional<Encoding> encoding;
    if (!choices.encoding.empty()) encoding = encodingNamed(choices.encoding);
    if (!encoding) encoding = byteOrderMarkEncoding(bytes);
    // The text in UTF-8; code page 437 is read as it is (its separators and line ends are
    // ASCII) and each cell turned into UTF-8 after, as the import does.
    std::string text;
    bool cellsInCp437 = false;
    const auto decode = [&](const Encoding& e) -> bool {
        cellsInCp437 = false;
        if (e == Encoding::Utf8) {
            std::string_view t = bytes;
            if (t.starts_with(kUtf8ByteOrderMark)) t.remove_prefix(kUtf8ByteOrderMark.size());
            if (base::firstNonUtf8(t)) return false;
            text = std::string(t);
            return true;
        }
        if (e == Encoding::Cp437) {
            text = std::string(bytes);
            cellsInCp437 = true;
            return true;
        }
        Decoded d = converter.toUtf8(bytes, e);
        if (d.badAt) return false;
        text = std::move(d.text);
        return true;
    };
    if (!decode(encoding.value_or(Encoding::Utf8))) {
        // The import refuses the bytes; the rows are shown as they most likely read.
        const std::vector<LikelyEncoding> likely =
            converter.likelyEncodings(bytes, base::firstNonUtf8(bytes).value_or(0));
        if (likely.empty() || !decode(likely.front().encoding)) return view;
        view.shownAs = encodingTitle(likely.front().encoding);
    }
    readCsvRows(text, detectSeparator(text), [&](std::size_t row, std::vector<std::string>& cells) {
        view.total = row;  // every row is counted, the first kShownRows kept
        if (view.rows.size() >= kShownRows) return true;
        if (cellsInCp437)
            for (std::string& cell : cells) cell = base::cp437ToUtf8(cell);
        view.rows.push_back(std::move(cells));
        return true;
    });
    return view;
}

std::vector<Fix> fixesNamed(std::string_view message) {
    std::vector<Fix> fixes;
    for (std::size_t at = message.find("--"); at != std::string_view::npos;
         at = message.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < message.size() &&
               (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '-'))
            ++end;
        const std::string option(message.substr(at + 2, end - at - 2));
        if (option == "encoding") {
            std::size_t v = end;
            if (v < message.size() && (message[v] == ' ' || message[v] == '=')) ++v;
            std::size_t e = v;
            while (e < message.size() && (std::isalnum(static_cast<unsigned char>(message[e])) ||
                                          message[e] == '-' || message[e] == '_'))
                ++e;
            if (e > v) fixes.push_back({option, std::string(message.substr(v, e - v))});
        } else if (option == "transliterate" || option == "truncate" ||
                   option == "ignore-extra-columns") {
            bool seen = false;
            for (const Fix& f : fixes) seen = seen || f.option == option;
            if (!seen) fixes.push_back({option, ""});
        }
    }
    return fixes;
}

void parseDiagnostics(std::string_view err, std::string_view path, std::string_view shownName,
                      std::vector<Problem>& problems, std::vector<std::string>& notes,
                      std::string& closing) {
    const std::string prefix = std::string(path) + ":";
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string_view::npos) end = err.size();
        const std::string_view line = err.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (line.starts_with("brenk-scores: ")) {
            closing = replaceAll(std::string(line), path, shownName);
            continue;
        }
        if (!line.starts_with(prefix)) {
            notes.push_back(replaceAll(std::string(line), path, shownName));
            continue;
        }
        // PATH:ROW:COLUMN: MESSAGE, PATH:ROW: MESSAGE or PATH: MESSAGE.
        Problem p;
        std::string_view rest = line.substr(prefix.size());
        std::array<std::size_t, 2> fields{0, 0};
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::size_t colon = rest.find(':');
            if (colon == std::string_view::npos) break;
            const std::string_view field = rest.substr(0, colon);
            // The row is a number; the column a number or letters.
            if (k == 0 && (field.empty() || !std::isdigit(static_cast<unsigned char>(field[0]))))
                break;
            const std::optional<std::size_t> n = columnNumber(field);
            if (!n) break;
            fields[k] = *n;
            rest.remove_prefix(colon + 1);
        }
        p.row = fields[0];
        p.column = fields[1];
        while (rest.starts_with(" ")) rest.remove_prefix(1);
        if (rest.starts_with("warning: ")) {
            p.warning = true;
            rest.remove_prefix(9);
        } else if (rest.starts_with("error: ")) {
            rest.remove_prefix(7);
        }
        p.message = replaceAll(std::string(rest), path, shownName);
        p.fixes = fixesNamed(p.message);
        problems.push_back(std::move(p));
    }
}

}  // namespace brenk::web
