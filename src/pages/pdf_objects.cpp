#include "pages/pdf_objects.hpp"

#include <limits>
#include <new>

namespace brenk::pages {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The code points of a UTF-8 text; a byte that does not begin a well-formed character is
// U+FFFD.
std::vector<char32_t> codePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int length = b < 0x80         ? 1
                           : (b >> 5) == 6  ? 2
                           : (b >> 4) == 14 ? 3
                           : (b >> 3) == 30 ? 4
                                            : 0;
        // The masks strip the length marker from the lead byte; for length 0 the value is unused,
        // because good is already false.
        char32_t cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool good = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
        for (int k = 1; good && k < length; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            good = (c >> 6) == 2;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The least code point that needs each length, by length, so overlong forms are refused.
        // C0 80 decodes to 0, which is below 0x80, and gives two U+FFFD, one for each byte.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (good && (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            good = false;
        out.push_back(good ? cp : U'\uFFFD');
        // After a bad sequence only one byte is skipped, so a well-formed character right behind
        // it is still read.
        i += good ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

}  // namespace

// Bits above the digits asked for are dropped, and short values are padded with zeros.
void appendHex(std::string& out, std::uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void appendInteger(std::string& out, std::int64_t value) {
    char digits[24];
    int n = 0;
    // The negation is done unsigned, so the lowest int64 value, which has no positive counterpart,
    // is written correctly too.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) out += '-';
    while (n > 0) out += digits[--n];
}

namespace {

constexpr std::int64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};

}  // namespace

// The index into kPowersOfTen limits decimals to 0 to 9. With value 1050 and 3 decimals, the whole
// part is 1 and the fraction 50; the units 100 and 10 then give the digits 0 and 5, hence "1.05".
void appendDecimal(std::string& out, std::int64_t value, int decimals) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    const std::int64_t one = kPowersOfTen[decimals];
    appendInteger(out, value / one);
    std::int64_t fraction = value % one;
    // With no decimals the fraction is 0, so this return also keeps the loop from dividing by a
    // unit of 0.
    if (fraction == 0) return;
    out += '.';
    for (std::int64_t unit = one / 10; fraction != 0; unit /= 10) {
        out += static_cast<char>('0' + fraction / unit);
        fraction %= unit;
    }
}

std::int64_t nearestInteger(double value) {
    // Beyond what 64 bits hold (or not a number) the value the processor's own conversion gives,
    // as llround gives it: never a conversion the language leaves undefined.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(value > -kLimit && value < kLimit)) return std::numeric_limits<std::int64_t>::min();
    // The whole part is exact, and so is what is left of the value: no rounding on the way.
    const auto whole = static_cast<std::int64_t>(value);
    const double rest = value - static_cast<double>(whole);
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

std::int64_t scaled(double value, int decimals) {
    return nearestInteger(value * static_cast<double>(kPowersOfTen[decimals]));
}

void appendTextString(std::string& out, std::string_view utf8) {
    bool ascii = true;
    for (const char c : utf8) ascii = ascii && c >= 32 && c < 127;
    if (ascii) {
        out += '(';
        for (const char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        out += ')';
        return;
    }
    out += "<FEFF";
    for (const char32_t cp : codePoints(utf8)) appendUtf16Hex(out, cp);
    out += '>';
}

void appendUtf16Hex(std::string& out, char32_t cp) {
    if (cp < 0x10000) {
        appendHex(out, cp, 4);
    } else {
        const char32_t v = cp - 0x10000;
        appendHex(out, 0xD800 + (v >> 10), 4);
        appendHex(out, 0xDC00 + (v & 0x3FF), 4);
    }
}

void appendReference(std::string& out, int number) {
    appendInteger(out, number);
    out += " 0 R";
}

void appendName(std::string& out, std::string_view name) {
    out += '/';
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // The number sign is escaped as well, since it introduces an escape: a space becomes #20
        // and "#" becomes #23.
        const bool regular =
            b > 32 && b < 127 && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos;
        if (regular) {
            out += c;
        } else {
            out += '#';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
}

Deflater::Deflater(const Deflate& deflate, int level)
    : deflate_(deflate), compressor_(deflate.allocCompressor(level)) {
    if (!compressor_) throw std::bad_alloc();
}

Deflater::~Deflater() {
    deflate_.freeCompressor(compressor_);
}

std::span<const std::uint8_t> Deflater::compress(std::span<const std::uint8_t> data) {
    out_.resize(deflate_.zlibCompressBound(compressor_, data.size()));
    const std::size_t n =
        deflate_.zlibCompress(compressor_, data.data(), data.size(), out_.data(), out_.size());
    return {out_.data(), n};
}

PdfObjects::PdfObjects(ByteSink& sink, const Deflate& deflate, int compressionLevel)
    : sink_(sink), deflate_(deflate), level_(compressionLevel) {
    // A comment of bytes above 127 after the version says that the file holds binary data.
    buffer_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    offsets_.push_back(0);
}

// Defined here because unique_ptr can delete a Compressor only where the type is complete.
PdfObjects::~PdfObjects() = default;

int PdfObjects::reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
}

std::string& PdfObjects::begin(int number) {
    // The offset must be taken before the header is appended, as the cross-reference entry points
    // at the object's number. The returned reference is the shared buffer itself, so one object
    // has to be ended before the next begins.
    offsets_[static_cast<std::size_t>(number)] = size();
    appendInteger(buffer_, number);
    buffer_ += " 0 obj\n";
    return buffer_;
}

void PdfObjects::end() {
    buffer_ += "\nendobj\n";
}

void PdfObjects::stream(int number, std::string_view entries, std::span<const std::uint8_t> data,
                        Compression compression) {
    if (compression == Compression::None) return streamObject(number, entries, data, false);
    std::unique_ptr<Deflater>& deflater = compression == Compression::Full ? full_ : quick_;
    if (!deflater)
        deflater =
            std::make_unique<Deflater>(deflate_, compression == Compression::Full ? level_ : 1);
    streamObject(number, entries, deflater->compress(data), true);
}

void PdfObjects::deflatedStream(int number, std::string_view entries,
                                std::span<const std::uint8_t> deflated) {
    streamObject(number, entries, deflated, true);
}

void PdfObjects::streamObject(int number, std::string_view entries,
                              std::span<const std::uint8_t> body, bool deflated) {
    std::string& out = begin(number);
    out += "<<";
    out += entries;
    out += "/Length ";
    appendInteger(out, static_cast<std::int64_t>(body.size()));
    if (deflated) out += "/Filter/FlateDecode";
    out += ">>\nstream\n";
    out.append(reinterpret_cast<const char*>(body.data()), body.size());
    out += "\nendstream";
    end();
}

void PdfObjects::stream(int number, std::string_view entries, std::string_view data,
                        Compression compression) {
    stream(number, entries, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()},
           compression);
}

int PdfObjects::flush() {
    // After a failure the sink is not called again, but the buffer is still emptied, so it does
    // not keep growing while the caller carries on.
    if (failure_ == 0 && !buffer_.empty()) {
        failure_ =
            sink_.write({reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size()});
        if (failure_ == 0) flushed_ += buffer_.size();
    }
    buffer_.clear();
    return failure_;
}

int PdfObjects::finish(std::string_view trailer) {
    // Taken before anything of the table is appended, since startxref must give the offset of the
    // word xref.
    const std::uint64_t table = size();
    buffer_ += "xref\n0 ";
    appendInteger(buffer_, static_cast<std::int64_t>(offsets_.size()));
    // Each entry is 20 bytes: ten digits of offset, five of generation, the kind, a blank
    // and a line feed.
    buffer_ += "\n0000000000 65535 f \n";
    for (std::size_t n = 1; n < offsets_.size(); ++n) {
        char entry[21] = "0000000000 00000 n \n";
        std::uint64_t offset = offsets_[n];
        // Fills the ten digits from the right over the zeros: offset 1234 becomes 0000001234. The
        // append below takes 20 bytes and so leaves out the terminating zero.
        for (int i = 9; i >= 0; --i, offset /= 10) entry[i] = static_cast<char>('0' + offset % 10);
        buffer_.append(entry, 20);
    }
    buffer_ += "trailer\n<</Size ";
    appendInteger(buffer_, static_cast<std::int64_t>(offsets_.size()));
    buffer_ += trailer;
    buffer_ += ">>\nstartxref\n";
    appendInteger(buffer_, static_cast<std::int64_t>(table));
    buffer_ += "\n%%EOF\n";
    return flush();
}

}  // namespace brenk::pages
