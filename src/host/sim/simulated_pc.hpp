// A simulated PC for tests: video memory, a scripted key queue, printers that record what they
// receive and answer with scripted status bytes, a virtual sound clock with a tone log, a fixed
// or stepped clock, and files in a host directory. Time is virtual: nothing here sleeps.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/basic_system.hpp"
#include "platform/services.hpp"
#include "platform/video_memory.hpp"

namespace brenk::platform::sim {

class SimulatedPc;

class SimKeyboard final : public KeyboardService {
  public:
    explicit SimKeyboard(SimulatedPc& pc) : pc_(pc) {}
    bool keyWaiting() override;
    KeyCode readKey() override;
    void waitForEvent() override;

    void pushKey(KeyCode key) { queue_.push_back(Entry{key, false}); }
    void pushChar(std::uint8_t ch) { pushKey(KeyCode{ch, 0}); }
    void pushText(const std::string& text);  // each byte as a plain key; '\r' is Enter
    void pushExtended(std::uint8_t scan) { pushKey(KeyCode{0, scan}); }
    // The break key, delivered as the break interrupt when the editor reaches it in the queue.
    void pushBreak() { queue_.push_back(Entry{{}, true}); }
    std::size_t pending() const { return queue_.size(); }
    int reads() const { return reads_; }

  private:
    struct Entry {
        KeyCode key;
        bool isBreak;
    };
    void deliverBreaks();
    SimulatedPc& pc_;
    std::deque<Entry> queue_;
    int reads_ = 0;
};

class SimPrinter final : public PrinterService {
  public:
    std::uint16_t portAddress(std::uint8_t printer) override;
    PrinterStatus initialise(std::uint8_t printer) override;
    PrinterStatus send(std::uint8_t printer, std::uint8_t byte) override;
    PrinterStatus flush(std::uint8_t printer) override;
    PrinterLane* lane() override { return &lane_; }
    // The lane's bytes are counted and the lane offered again, as after a call.
    void renewLane(std::uint8_t printer) override {
        settle();
        openLane(printer);
    }

    struct Port {
        bool present = true;
        std::vector<std::uint8_t> received;  // bytes whose status was not a failure... all bytes
        int initialisations = 0;
        // Status for the n-th byte sent (from 0); later bytes get `defaultStatus`.
        std::vector<std::uint8_t> statusScript;
        std::uint8_t defaultStatus = 0x90;
        std::uint64_t sends = 0;      // bytes sent, those stored in the lane included
        std::uint64_t laneBytes = 0;  // bytes stored in the lane
    };
    // The bytes stored in the lane are counted as sent first.
    Port& port(int printer) {
        settle();
        return ports_[printer];
    }
    const Port& port(int printer) const {
        const_cast<SimPrinter*>(this)->settle();
        return ports_[printer];
    }

    // After each call, a lane of up to `bytes` bytes (at most kLaneBytes; 0, the default, none)
    // is opened to the port just called, once its status script has run out and while its
    // default status is no failure.
    static constexpr std::size_t kLaneBytes = 256;
    void offerLane(std::size_t bytes) { laneBytes_ = bytes < kLaneBytes ? bytes : kLaneBytes; }

  private:
    void settle();
    void openLane(std::uint8_t printer);
    Port ports_[3];
    PrinterLane lane_;
    std::size_t laneBytes_ = 0;
    std::array<std::uint8_t, kLaneBytes> laneBuffer_{};
};

struct ToneRecord {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // when it stopped (ran out or silenced)
    std::uint16_t divider = 0;
    std::uint16_t duration_ticks = 0;
    bool cutOff = false;  // silenced before its ticks ran out
    double frequency_hz() const { return divider ? double(kToneDividend) / divider : 0.0; }
};

class SimSpeaker final : public SpeakerService {
  public:
    void startTone(std::uint16_t divider, std::uint16_t duration_ticks) override;
    bool sounding() override;
    void silence() override;
    void waitTick() override;

    std::uint64_t now_ticks() const { return now_; }
    void advance(std::uint64_t ticks);
    const std::vector<ToneRecord>& log() const { return log_; }
    bool timerAtNormalRate() const { return !soundClockRunning_; }

  private:
    void settle();
    std::uint64_t now_ = 0;
    std::vector<ToneRecord> log_;
    bool active_ = false;
    bool soundClockRunning_ = false;
};

class SimClock final : public ClockService {
  public:
    DosDate getDate() override;
    DosTime getTime() override;
    // Each reading takes the next entry; the last one repeats.
    std::vector<DosDate> dates{DosDate{2026, 3, 1, 0}};
    std::vector<DosTime> times{DosTime{9, 5, 7, 49}};
    int dateReads = 0;
    int timeReads = 0;
};

// The system service with its state open to the tests.
class SimSystem final : public BasicSystem {
  public:
    using BasicSystem::BasicSystem;
};

// Video memory that can also deliver a break after a given number of firmware calls.
class SimVideo final : public TickingVideo {
  public:
    SimVideo(SimulatedPc& pc, std::uint8_t mode) : TickingVideo(mode), pc_(pc) {}

    std::uint64_t calls() const { return calls_; }
    // The break interrupt comes during the n-th video call from now (counted from 1).
    void breakAfterCalls(std::uint64_t n) { breakAt_ = calls_ + n; }

  private:
    void tick() override;
    SimulatedPc& pc_;
    std::uint64_t calls_ = 0;
    std::uint64_t breakAt_ = 0;
};

// Makes the PC's disk: a file service whose critical errors go to `criticalError`.
using DiskMaker = std::function<std::unique_ptr<FileService>(
    std::function<void(std::uint8_t code)> criticalError)>;

class SimulatedPc {
  public:
    // disk: makes the services for disk files; without one the PC has no disk (every open and
    // create fails, every read delivers nothing).
    explicit SimulatedPc(std::uint8_t videoMode = 3, const DiskMaker& disk = {});
    ~SimulatedPc();
    SimulatedPc(const SimulatedPc&) = delete;
    SimulatedPc& operator=(const SimulatedPc&) = delete;

    Machine& machine() { return machine_; }

    SimVideo video;
    SimKeyboard keyboard;
    SimPrinter printer;
    SimSpeaker speaker;
    SimClock clock;
    SimSystem system;
    std::unique_ptr<FileService> files;

    // Convenience views for tests.
    const VideoMemory& screen() const { return video.memory(); }
    // Row (from 1) as text: the cells' codes, `width` bytes.
    std::string row(int row) const;
    // Row with trailing blanks and zero cells removed.
    std::string trimmedRow(int row) const;
    const std::vector<std::uint8_t>& printed(int which = 0) const {
        return printer.port(which).received;
    }

  private:
    Machine machine_;
};

}  // namespace brenk::platform::sim
