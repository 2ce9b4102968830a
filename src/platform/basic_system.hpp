// The part of the system service that every machine keeps the same way: the interrupt vectors
// and hooks that start-up takes over, the firmware data area's words, the serial lines' mask,
// the completion code and the end of the process. A machine adds how the break reaches it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/services.hpp"

namespace brenk::platform {

// The equipment word for a display found in `videoMode`: a diskette drive, and the initial
// video bits 4 and 5 (01 40-column colour, 10 80-column colour, 11 monochrome).
constexpr std::uint16_t equipmentWordFor(std::uint8_t videoMode) {
    const std::uint16_t video = videoMode == 7 ? 3 : (videoMode == 0 || videoMode == 1) ? 1 : 2;
    return static_cast<std::uint16_t>(0x0001 | (video << 4));
}

class BasicSystem : public SystemService {
  public:
    explicit BasicSystem(std::uint8_t videoMode) : equipment(equipmentWordFor(videoMode)) {}

    void setBreakHandler(std::function<void()> handler) override {
        breakHandler = std::move(handler);
    }
    void setCriticalErrorHandler(std::function<void(std::uint8_t)> handler) override {
        criticalErrorHandler = std::move(handler);
    }
    // The machine raises no division fault of its own: the number code tests its divisors.
    void setDivisionFaultHandler(std::function<void()> handler) override {
        divisionFaultHandler = std::move(handler);
    }
    void keepTimerAndKeyboardVectors() override { vectorsKept = true; }
    void restoreTimerAndKeyboardVectors() override { vectorsKept = false; }
    std::uint16_t equipmentWord() override { return equipment; }
    void setEquipmentWord(std::uint16_t value) override { equipment = value; }
    std::uint16_t memorySizeWord() override { return memorySize; }
    void setMemorySizeWord(std::uint16_t value) override { memorySize = value; }
    void maskSerialInterrupts() override { serialMasked = true; }
    void storeCompletionCode(std::uint8_t code) override { completionCode = code; }
    void terminate() override { terminated = true; }

    // The break interrupt comes now.
    void raiseBreak() const {
        if (breakHandler) breakHandler();
    }
    // A disk call met a hardware failure: the critical-error handler runs (it throws). Without
    // a handler the call goes on and fails as the disk answers it.
    void criticalError(std::uint8_t code) const {
        if (criticalErrorHandler) criticalErrorHandler(code);
    }

    std::function<void()> breakHandler;
    std::function<void(std::uint8_t)> criticalErrorHandler;
    std::function<void()> divisionFaultHandler;
    bool vectorsKept = false;
    std::uint16_t equipment;
    std::uint16_t memorySize = 640;
    bool serialMasked = false;
    std::optional<std::uint8_t> completionCode;
    bool terminated = false;
};

}  // namespace brenk::platform
