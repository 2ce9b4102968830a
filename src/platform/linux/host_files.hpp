// Disk files of the host: the file-control-block services on host directories. Drive 0 is the
// working directory (or the directory given), letters are mapped with --drive.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/services.hpp"

namespace brenk::platform::host {

struct DriveMap {
    std::filesystem::path current;                               // drive 0
    std::array<std::optional<std::filesystem::path>, 26> letters;  // index 1..25 = A..Y
};

class HostFiles final : public FileService {
public:
    // criticalError is called with the platform's critical-error code (0 write protect, 2 not
    // ready, other: media error) and does not return.
    HostFiles(DriveMap drives, std::function<void(std::uint8_t)> criticalError);
    ~HostFiles() override;

    void setTransferArea(std::span<std::uint8_t, 128> area) override;
    std::uint8_t openFile(Fcb& fcb) override;
    std::uint8_t createFile(Fcb& fcb) override;
    std::uint8_t randomRead(Fcb& fcb) override;
    std::uint8_t closeFile(Fcb& fcb) override;

    // Block reads made so far (for tests and benchmarks).
    std::uint64_t blockReads() const { return blockReads_; }

private:
    struct Impl;
    DriveMap drives_;
    std::function<void(std::uint8_t)> criticalError_;
    std::uint8_t* transfer_ = nullptr;
    std::uint64_t blockReads_ = 0;
    std::array<int, 16> handles_{};  // host descriptors; FCB reserved word holds the index + 1
};

}  // namespace brenk::platform::host
