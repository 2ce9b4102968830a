// The system service on Linux: the break interrupt is SIGINT (and the end of a key source that
// is not a terminal); the critical-error and division-fault handlers are kept for the file
// service and the number code; the firmware words are plain values; the completion code is
// kept for the process's exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/linux/host_signals.hpp"
#include "platform/services.hpp"

namespace brenk::platform::host {

class HostSystem final : public SystemService {
  public:
    // videoMode: the mode the display is found in, which the equipment word reflects.
    HostSystem(HostSignals& signals, std::uint8_t videoMode);

    void setBreakHandler(std::function<void()> handler) override;
    void setCriticalErrorHandler(std::function<void(std::uint8_t code)> handler) override;
    void setDivisionFaultHandler(std::function<void()> handler) override;
    void keepTimerAndKeyboardVectors() override { vectorsKept_ = true; }
    void restoreTimerAndKeyboardVectors() override { vectorsKept_ = false; }
    std::uint16_t equipmentWord() override { return equipment_; }
    void setEquipmentWord(std::uint16_t value) override { equipment_ = value; }
    std::uint16_t memorySizeWord() override { return memorySize_; }
    void setMemorySizeWord(std::uint16_t value) override { memorySize_ = value; }
    void maskSerialInterrupts() override { serialMasked_ = true; }
    void storeCompletionCode(std::uint8_t code) override { completionCode_ = code; }
    void terminate() override { terminated_ = true; }

    // The break interrupt comes now (the key source ended, or the keyboard saw it).
    void raiseBreak();
    // A file call met a host failure: the critical-error handler runs (it throws). Without
    // one, the failure is raised by its class all the same.
    [[noreturn]] void criticalError(std::uint8_t code);

    std::optional<std::uint8_t> completionCode() const { return completionCode_; }
    bool terminated() const { return terminated_; }
    bool handlersGivenBack() const;

  private:
    HostSignals& signals_;
    std::function<void()> breakHandler_;
    std::function<void(std::uint8_t)> criticalErrorHandler_;
    std::function<void()> divisionFaultHandler_;
    bool vectorsKept_ = false;
    std::uint16_t equipment_;
    std::uint16_t memorySize_ = 640;
    bool serialMasked_ = false;
    std::optional<std::uint8_t> completionCode_;
    bool terminated_ = false;
};

}  // namespace brenk::platform::host
