// Random-access files on the platform's file-control-block services.
#include "io/files.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "io/context.hpp"

namespace brenk::io {

using base::ErrorCode;
using base::raiseError;

namespace {

// Link fields at the start of every RandomFile block, used while it is on the reuse list.
constexpr std::uint32_t kNumberAt = 0;
constexpr std::uint32_t kSizeAt = 1;
constexpr std::uint32_t kNextAt = 3;
constexpr std::uint16_t kNoNext = 0xFFFF;

std::uint16_t read16(std::span<const std::uint8_t> m, std::uint32_t at) {
    return static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
}

void write16(std::span<std::uint8_t> m, std::uint32_t at, std::uint16_t v) {
    m[at] = static_cast<std::uint8_t>(v);
    m[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A block of `need` bytes, cleared: the first block on the reuse list that is large enough, or
// new memory from the top of the string space. Raises "Out of memory" when neither has room.
std::uint32_t allocateBlock(Context& run, std::uint32_t need, std::uint16_t& size) {
    FileTable& table = run.files;
    std::optional<std::uint32_t> previous;
    std::optional<std::uint32_t> current = table.reuseHead;
    while (current) {
        auto link = run.strings.memory(*current, kLinkFieldsBytes);
        const std::uint16_t blockSize = read16(link, kSizeAt);
        const std::uint16_t next = read16(link, kNextAt);
        const std::optional<std::uint32_t> following =
            next == kNoNext ? std::nullopt : std::optional<std::uint32_t>(next);
        if (blockSize >= need) {
            if (previous) {
                write16(run.strings.memory(*previous, kLinkFieldsBytes), kNextAt, next);
            } else {
                table.reuseHead = following;
            }
            auto block = run.strings.memory(*current, blockSize);
            std::fill(block.begin(), block.end(), std::uint8_t{0});
            size = blockSize;
            return *current;
        }
        previous = current;
        current = following;
    }
    if (need > values::StringSpace::kAreaBytes) raiseError(ErrorCode::OutOfMemory);
    const auto offset = run.strings.reserveTop(need);
    if (!offset) raiseError(ErrorCode::OutOfMemory);
    auto block = run.strings.memory(*offset, need);
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    size = static_cast<std::uint16_t>(need);
    return *offset;
}

// The memory of a file that is gone goes onto the reuse list, never back to the string space.
void releaseBlock(Context& run, const RandomFile& file) {
    auto link = run.strings.memory(file.memory, kLinkFieldsBytes);
    link[kNumberAt] = 0;
    write16(link, kSizeAt, file.size);
    write16(link, kNextAt,
            run.files.reuseHead ? static_cast<std::uint16_t>(*run.files.reuseHead) : kNoNext);
    run.files.reuseHead = file.memory;
}

void removeAt(FileTable& table, int i) {
    std::move(table.open.begin() + i + 1, table.open.begin() + table.count, table.open.begin() + i);
    --table.count;
    table.open[table.count] = RandomFile{};
}

RandomFile& insertAtHead(FileTable& table, const RandomFile& file) {
    if (table.count >= kMaxFileNumber) raiseError(ErrorCode::TooManyFiles);
    std::move_backward(table.open.begin(), table.open.begin() + table.count,
                       table.open.begin() + table.count + 1);
    ++table.count;
    table.open[0] = file;
    return table.open[0];
}

// lookup, past its usual case.
RandomFile* lookupGenerally(Context& run, std::int16_t fileNumber) {
    if (fileNumber < 1 || fileNumber > kMaxFileNumber) return nullptr;
    FileTable& table = run.files;
    for (int i = 0; i < table.count;) {
        RandomFile& f = table.open[i];
        if (f.number == fileNumber && f.mode == FileMode::Unopened) {
            releaseBlock(run, f);
            removeAt(table, i);
        } else {
            ++i;
        }
    }
    for (int i = 0; i < table.count; ++i)
        if (table.open[i].number == fileNumber) return &table.open[i];
    return nullptr;
}

// The open file with that number, or none. A RandomFile of that number whose open never
// completed is removed on the way, which frees the number again.
[[gnu::always_inline]] inline RandomFile* lookup(Context& run, std::int16_t fileNumber) {
    FileTable& table = run.files;
    // The usual case: the one file open is that file, and its open completed.
    if (table.count == 1 && table.open[0].number == fileNumber && fileNumber >= 1 &&
        fileNumber <= kMaxFileNumber && table.open[0].mode != FileMode::Unopened)
        return &table.open[0];
    return lookupGenerally(run, fileNumber);
}

int indexOf(const FileTable& table, const RandomFile* file) {
    return static_cast<int>(file - table.open.data());
}

// Empties the variables still viewing a file's RecordBuffer.
void emptyViews(Context& run, const RandomFile& file) {
    for (std::size_t v = 0; v < file.views.size(); ++v) {
        if (!file.views.test(v)) continue;
        const auto id = static_cast<values::VariableId>(v);
        if (run.strings.variable(id).kind() == values::TextKind::FieldView)
            run.strings.assign(id, values::ByteString{});
    }
}

std::span<std::uint8_t, kBlockBytes> blockBuffer(Context& run, const RandomFile& file) {
    return std::span<std::uint8_t, kBlockBytes>(
        run.strings.memory(file.blockBufferAt(), kBlockBytes).data(), kBlockBytes);
}

// Reads platform block k into the file's BlockBuffer; every byte the platform does not deliver
// stays 0x00. The platform's result code is not acted on.
void readBlock(Context& run, RandomFile& file, std::span<std::uint8_t, kBlockBytes> buffer,
               std::uint32_t k) {
    file.fcb.setRandomRecord(k & 0xFFFF);
    // Sixteen zero bytes at a time: a few wide stores, where a fill of the whole block is a
    // string store and a copy of zero bytes loads as much as it stores.
    static constexpr std::array<std::uint8_t, 16> kZeros{};
    for (std::size_t at = 0; at < kBlockBytes; at += kZeros.size())
        std::memcpy(buffer.data() + at, kZeros.data(), kZeros.size());
    run.pc.files.setTransferArea(buffer);
    (void)run.pc.files.randomRead(file.fcb);
    file.fcb.setRandomRecord(file.fcb.randomRecord() + 1);
}

}  // namespace

platform::Fcb fcbFor(const FileSpec& fileSpec) {
    platform::Fcb fcb;
    fcb.setDrive(fileSpec.drive);
    for (std::size_t i = 0; i < fileSpec.nameSlots.size(); ++i)
        fcb.setNameByte(i, fileSpec.nameSlots[i]);
    return fcb;
}

void openRandom(Context& run, const values::ByteString& modeText, std::int16_t fileNumber,
                const values::ByteString& name, std::uint16_t recordLength) {
    {
        const auto mode = run.strings.bytes(modeText);
        if (mode.empty() || base::asciiUpper(mode[0]) != 'R') raiseError(ErrorCode::BadFileMode);
    }
    const FileSpec fileSpec = parseFileName(run, name);
    // The texts are consumed here; releasing a variable or constant does nothing.
    run.strings.release(modeText);
    run.strings.release(name);

    if (fileNumber < 1 || fileNumber > kMaxFileNumber) raiseError(ErrorCode::BadFileNumber);
    if (lookup(run, fileNumber)) raiseError(ErrorCode::FileAlreadyOpen);

    RandomFile file;
    file.number = static_cast<std::uint8_t>(fileNumber);

    if (fileSpec.device) {
        const DeviceOpen answer = deviceOps(*fileSpec.device).open(run, *fileSpec.device);
        file.memory = allocateBlock(run, kLinkFieldsBytes, file.size);
        file.mode = answer.mode;
        file.width = answer.width;
        file.device = fileSpec.device;
        auto link = run.strings.memory(file.memory, kLinkFieldsBytes);
        link[kNumberAt] = file.number;
        write16(link, kSizeAt, file.size);
        insertAtHead(run.files, file);
        return;
    }

    file.recordLength = recordLength == 0 ? static_cast<std::uint16_t>(kBlockBytes) : recordLength;
    file.memory = allocateBlock(run, kRecordBufferAt + file.recordLength, file.size);
    {
        auto link = run.strings.memory(file.memory, kLinkFieldsBytes);
        link[kNumberAt] = file.number;
        write16(link, kSizeAt, file.size);
    }
    file.fcb = fcbFor(fileSpec);
    // Unopened until the platform's open (or create) has completed.
    RandomFile& entry = insertAtHead(run.files, file);

    run.pc.files.setTransferArea(blockBuffer(run, entry));
    if (run.pc.files.openFile(entry.fcb) == platform::FileService::kFailed) {
        if (run.pc.files.createFile(entry.fcb) == platform::FileService::kFailed)
            raiseError(ErrorCode::TooManyFiles);
    }
    entry.mode = FileMode::Random;
    entry.fcb.setRecordSize(static_cast<std::uint16_t>(kBlockBytes));
}

void defineFields(Context& run, std::int16_t fileNumber, std::span<const FieldSpec> fields) {
    RandomFile* file = lookup(run, fileNumber);
    if (!file) raiseError(ErrorCode::BadFileNumber);
    // A device file has no record to view: fields on it are refused outright.
    if (file->mode != FileMode::Random || file->isDevice()) raiseError(ErrorCode::BadFileMode);

    std::uint32_t left = file->recordLength;
    std::uint32_t offset = 0;
    for (const FieldSpec& field : fields) {
        if (field.width < 0) raiseError(ErrorCode::IllegalFunctionCall);
        const auto width = static_cast<std::uint32_t>(field.width);
        if (width > left) raiseError(ErrorCode::FieldOverflow);
        run.strings.bindView(field.variable, file->recordBufferAt() + offset, field.width);
        for (int i = 0; i < run.files.count; ++i)
            if (field.variable < run.files.open[i].views.size())
                run.files.open[i].views.reset(field.variable);
        if (field.variable < file->views.size()) file->views.set(field.variable);
        offset += width;
        left -= width;
    }
}

void getRecord(Context& run, std::int16_t fileNumber, std::int16_t recordNumber) {
    RandomFile* file = lookup(run, fileNumber);
    if (!file || file->mode != FileMode::Random) raiseError(ErrorCode::BadFileMode);
    if (file->isDevice()) raiseError(ErrorCode::IllegalFunctionCall);
    if (recordNumber == 0) raiseError(ErrorCode::BadRecordNumber);
    if (recordNumber < 0) raiseError(ErrorCode::IllegalFunctionCall);
    file->currentRecord = recordNumber;

    const std::uint32_t length = file->recordLength;
    const std::uint32_t p = static_cast<std::uint32_t>(recordNumber - 1) * length;
    if (p + length > kRecordPositionLimit) raiseError(ErrorCode::IllegalFunctionCall);

    const auto buffer = blockBuffer(run, *file);
    const auto record = run.strings.memory(file->recordBufferAt(), length);
    std::uint32_t block = p / kBlockBytes;
    std::uint32_t offset = p % kBlockBytes;
    std::uint32_t copied = 0;
    while (copied < length) {
        const std::uint32_t n = std::min(kBlockBytes - offset, length - copied);
        readBlock(run, *file, buffer, block);
        std::copy_n(buffer.begin() + offset, n, record.begin() + copied);
        copied += n;
        ++block;
        offset = 0;
    }
}

values::Double fileLength(Context& run, std::int16_t fileNumber) {
    const RandomFile* file = lookup(run, fileNumber);
    if (!file) raiseError(ErrorCode::BadFileNumber);
    if (file->isDevice()) raiseError(ErrorCode::IllegalFunctionCall);
    return values::Double::fromByteCount(file->fcb.fileSize());
}

void closeFile(Context& run, std::int16_t fileNumber) {
    RandomFile* found = lookup(run, fileNumber);
    if (!found) return;
    // The entry leaves the list before the platform is called, so a close that fails cannot
    // leave a file behind that every later close would meet again.
    RandomFile file = *found;
    removeAt(run.files, indexOf(run.files, found));
    emptyViews(run, file);
    releaseBlock(run, file);  // only the link fields change; the BlockBuffer stays as it is
    if (file.isDevice()) {
        deviceOps(*file.device).close(run, file);
    } else {
        run.pc.files.setTransferArea(blockBuffer(run, file));
        (void)run.pc.files.closeFile(file.fcb);
    }
}

void closeAllFiles(Context& run) {
    FileTable& table = run.files;
    while (table.count > 0) {
        RandomFile& head = table.open[0];
        if (head.mode == FileMode::Unopened) {
            releaseBlock(run, head);  // no platform call for an open that never completed
            removeAt(table, 0);
        } else {
            closeFile(run, head.number);
        }
    }
}

}  // namespace brenk::io
