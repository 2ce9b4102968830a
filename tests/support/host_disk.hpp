// The simulated PC's disk on a host directory: the Linux host's file service, its critical
// errors going to the simulated PC's handler.
#pragma once

#include <filesystem>
#include <memory>

#include "host/linux/disk/host_files.hpp"
#include "host/sim/simulated_pc.hpp"

namespace brenk::test {

inline platform::sim::DiskMaker hostDisk(const std::filesystem::path& drive0) {
    return [drive0](std::function<void(std::uint8_t)> criticalError) {
        return std::make_unique<platform::host::HostFiles>(platform::host::DriveMap{drive0, {}, {}},
                                                           std::move(criticalError));
    };
}

}  // namespace brenk::test
