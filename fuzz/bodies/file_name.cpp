// The fuzz target file_name: file names and device names as the open receives them (see
// targets.hpp).
#include <algorithm>
#include <iterator>
#include <span>
#include <string>

#include "base/control_bytes.hpp"
#include "base/error.hpp"
#include "io/devices.hpp"
#include "oracles.hpp"
#include "targets.hpp"

namespace brenk::fuzz {

// An input ends one of two ways: the parser raises one of the two errors listed in the catch, or
// it returns a spec that is then held against the bytes it came from.
int fileName(const std::uint8_t* data, std::size_t size) {
    // Input past 32767 bytes is dropped rather than refused, so the colon search and the later
    // checks see exactly the bytes the parser saw.
    const std::span<const std::uint8_t> name(data, std::min<std::size_t>(size, 32767));
    const auto colon = std::find(name.begin(), name.end(), std::uint8_t{':'});
    io::FileSpec parsed;
    try {
        parsed = io::parseFileName(name);
    } catch (const base::RuntimeError& e) {
        require(e.code == base::ErrorCode::BadFileNumber || e.code == base::ErrorCode::BadFileName,
                "a file name raised " + std::to_string(static_cast<int>(e.code)));
        return 0;
    }
    require(parsed.drive <= 25, "drive beyond Y");
    if (colon == name.end()) {
        require(!parsed.device && parsed.drive == 0, "a name without a colon is not a disk file");
    } else {
        // Only the part before the first colon is held to this; what follows may be a COM port's
        // option text, compared byte for byte below.
        require(std::none_of(name.begin(), colon,
                             [](std::uint8_t b) { return b < base::kFirstPrintable; }),
                "a control byte before the colon was accepted");
    }
    const bool com = parsed.device == io::Device::COM1 || parsed.device == io::Device::COM2;
    if (com) {
        // Stepping past the colon is valid here: a name without one was already required to have
        // no device.
        const std::span<const std::uint8_t> rest(std::next(colon), name.end());
        require(parsed.optionLength <= io::kMaxOptionText && rest.size() == parsed.optionLength &&
                    std::equal(rest.begin(), rest.end(), parsed.options.begin()),
                "the option text is not the text after the colon");
        return 0;
    }
    // A blank passes as padding. Any other byte must occur somewhere in the name unchanged, in
    // whatever position, so a parser that altered letter case would fail here.
    for (std::uint8_t slot : parsed.nameSlots) {
        require(slot >= base::kFirstPrintable, "a name slot holds a control byte");
        require(slot == ' ' || std::find(name.begin(), name.end(), slot) != name.end(),
                "a name slot holds a byte that was not in the name");
    }
    return 0;
}

}  // namespace brenk::fuzz
