// A PDF file written front to back as numbered objects, closed by a classic cross-reference
// table and trailer. Objects may be written in any order of their numbers (a number can be
// reserved first and the object written later), each once; what is written is collected in a
// buffer and handed to the sink at flush() and at the end, so the file reaches the sink in the
// pieces its writer chooses and is never held whole. Streams are compressed with libdeflate
// (FlateDecode). The first failure of the sink is kept and returned by every later call.
//
// It knows the file's syntax, not what the objects mean: that is the writers'.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/byte_sink.hpp"
#include "pages/pdf_libraries.hpp"

namespace brenk::pages {

// The number syntax of PDF. A decimal is written from its value in units of 10^-decimals (at
// most 9), without trailing zeros: appendDecimal(out, -3500, 3) gives "-3.5".
void appendInteger(std::string& out, std::int64_t value);
void appendDecimal(std::string& out, std::int64_t value, int decimals);
// `digits` hexadecimal digits of a value, high first ("00E9").
void appendHex(std::string& out, std::uint32_t value, int digits);
// The integer nearest a value, halves away from zero (2.5 gives 3, -2.5 gives -3), as llround
// gives it, by hand, so the module needs no maths library loaded for it; a value beyond 64 bits
// (or not a number) gives the lowest integer, as llround does on this processor.
std::int64_t nearestInteger(double value);
// A value in units of 10^-decimals, rounded to the nearest (halves away from zero).
std::int64_t scaled(double value, int decimals);
// A text string of the document information: ASCII as a literal string, anything else (taken
// as UTF-8) as UTF-16BE with its byte order mark, in hexadecimal.
void appendTextString(std::string& out, std::string_view utf8);
// A name object ("/Name"), with the bytes a name cannot hold as #XX.
void appendName(std::string& out, std::string_view name);
// An indirect reference to object `number` ("12 0 R").
void appendReference(std::string& out, int number);
// A character as UTF-16BE in hexadecimal: four digits, or eight for a surrogate pair.
void appendUtf16Hex(std::string& out, char32_t cp);

// A zlib stream compressor (libdeflate) at one level, for whole buffers.
class Deflater {
  public:
    Deflater(const Deflate& deflate, int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    // The data compressed; valid until the next call.
    std::span<const std::uint8_t> compress(std::span<const std::uint8_t> data);

  private:
    const Deflate& deflate_;
    libdeflate_compressor* compressor_;
    std::vector<std::uint8_t> out_;
};

class PdfObjects {
  public:
    // How hard streams are compressed: libdeflate's level 0 (stored) to 12. On the 1,928 pages
    // of the largest report level 6 takes 23 ms for 1.27 MB of page streams, level 1 15 ms for
    // 1.43 MB, level 9 about the same as 6, and levels 10 to 12 three times as long for 1 %
    // less; the whole PDF at level 6 is 1.63 MB.
    static constexpr int kCompressionLevel = 6;

    // How a stream is written: compressed at the level above, compressed at level 1 (for the
    // bytes written once a document, such as the font, where the time counts in a short
    // document and a few hundred bytes do not), or as it is.
    enum class Compression : std::uint8_t { Full, Quick, None };

    PdfObjects(ByteSink& sink, const Deflate& deflate, int compressionLevel = kCompressionLevel);
    ~PdfObjects();
    PdfObjects(const PdfObjects&) = delete;
    PdfObjects& operator=(const PdfObjects&) = delete;

    // A number for an object written later.
    int reserve();
    // Begins object `number` and returns the buffer its body goes into; end() closes it.
    std::string& begin(int number);
    void end();
    // A whole stream object: the dictionary's entries (without << >>; /Length and /Filter are
    // added) and the data.
    void stream(int number, std::string_view entries, std::span<const std::uint8_t> data,
                Compression compression = Compression::Full);
    void stream(int number, std::string_view entries, std::string_view data,
                Compression compression = Compression::Full);
    // A stream object whose data is compressed already (FlateDecode, as Full makes it).
    void deflatedStream(int number, std::string_view entries,
                        std::span<const std::uint8_t> deflated);

    // Hands what the buffer holds to the sink. Returns 0 or the first failure.
    int flush();
    // The cross-reference table and the trailer (`trailer`: its entries besides /Size), then
    // everything to the sink. Every reserved number must have been written.
    int finish(std::string_view trailer);

    int failure() const { return failure_; }
    // Bytes written so far, the buffer's included.
    std::uint64_t size() const { return flushed_ + buffer_.size(); }

  private:
    void streamObject(int number, std::string_view entries, std::span<const std::uint8_t> body,
                      bool deflated);

    ByteSink& sink_;
    const Deflate& deflate_;
    int level_;
    std::unique_ptr<Deflater> full_;  // each made when first asked for
    std::unique_ptr<Deflater> quick_;
    std::string buffer_;
    std::uint64_t flushed_ = 0;
    std::vector<std::uint64_t> offsets_;  // by number; 0 while not written
    int failure_ = 0;
};

}  // namespace brenk::pages
