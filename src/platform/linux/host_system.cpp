#include "platform/linux/host_system.hpp"

#include "runtime/error.hpp"

namespace brenk::platform::host {

namespace {

// Equipment word: a diskette drive, a numeric coprocessor... only the initial video bits
// (bits 4 and 5) matter here: 01 40-column colour, 10 80-column colour, 11 monochrome.
std::uint16_t equipmentFor(std::uint8_t mode) {
    const std::uint16_t video = mode == 7 ? 3 : (mode == 0 || mode == 1) ? 1 : 2;
    return static_cast<std::uint16_t>(0x0001 | (video << 4));
}

}  // namespace

HostSystem::HostSystem(HostSignals& signals, std::uint8_t videoMode)
    : signals_(signals), equipment_(equipmentFor(videoMode)) {}

void HostSystem::setBreakHandler(std::function<void()> handler) {
    breakHandler_ = handler;
    signals_.setBreakHandler(std::move(handler));
}

void HostSystem::setCriticalErrorHandler(std::function<void(std::uint8_t)> handler) {
    criticalErrorHandler_ = std::move(handler);
}

void HostSystem::setDivisionFaultHandler(std::function<void()> handler) {
    // The host raises no division fault of its own: the number code tests its divisors.
    divisionFaultHandler_ = std::move(handler);
}

void HostSystem::raiseBreak() {
    if (breakHandler_) breakHandler_();
}

void HostSystem::criticalError(std::uint8_t code) {
    if (criticalErrorHandler_) criticalErrorHandler_(code);
    using runtime::ErrorCode;
    runtime::raiseError(code == 0   ? ErrorCode::DiskWriteProtect
                        : code == 2 ? ErrorCode::DiskNotReady
                                    : ErrorCode::DiskMediaError);
}

bool HostSystem::handlersGivenBack() const {
    return !breakHandler_ && !criticalErrorHandler_ && !divisionFaultHandler_ && !vectorsKept_;
}

}  // namespace brenk::platform::host
