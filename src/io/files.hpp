// Random-access files: records cut out of 128-byte platform blocks into a record buffer that a
// field map's variables view.
#pragma once

#include <cstdint>
#include <span>

#include "values/bytestring.hpp"
#include "values/number.hpp"

namespace brenk {
struct Run;
}

namespace brenk::io {

struct FieldSpec {
    values::VariableId variable;
    std::int16_t width;
};

void openRandom(Run& run, const values::ByteString& modeText, std::int16_t fileNumber,
                const values::ByteString& name, std::uint16_t recordLength);
void defineFields(Run& run, std::int16_t fileNumber, std::span<const FieldSpec> fields);
void getRecord(Run& run, std::int16_t fileNumber, std::int16_t recordNumber);
values::Double fileLength(Run& run, std::int16_t fileNumber);
void closeFile(Run& run, std::int16_t fileNumber);
void closeAllFiles(Run& run);

}  // namespace brenk::io

namespace brenk::io {

// The open files (most recent first), the reuse list of closed files' memory, and the records
// that describe them.
struct FileTable {
    // Filled in by the files module.
};

}  // namespace brenk::io
