#include "host/sim/simulated_pc.hpp"

namespace brenk::platform::sim {

// ---------------------------------------------------------------- keyboard

void SimKeyboard::deliverBreaks() {
    while (!queue_.empty() && queue_.front().isBreak) {
        queue_.pop_front();
        pc_.system.raiseBreak();
    }
}

bool SimKeyboard::keyWaiting() {
    deliverBreaks();
    return !queue_.empty();
}

KeyCode SimKeyboard::readKey() {
    deliverBreaks();
    if (queue_.empty()) return KeyCode{};
    KeyCode key = queue_.front().key;
    queue_.pop_front();
    ++reads_;
    return key;
}

void SimKeyboard::waitForEvent() {
    deliverBreaks();
    // Time passes while the operator thinks; a tone may end meanwhile.
    pc_.speaker.advance(1);
    // The key source has ended: it ends the run as the break key does.
    if (queue_.empty()) pc_.system.raiseBreak();
}

void SimKeyboard::pushText(const std::string& text) {
    for (char c : text) pushChar(static_cast<std::uint8_t>(c));
}

// ---------------------------------------------------------------- printer

std::uint16_t SimPrinter::portAddress(std::uint8_t printer) {
    return printer < 3 && ports_[printer].present ? kPrinterPortWords[printer] : 0;
}

PrinterStatus SimPrinter::initialise(std::uint8_t printer) {
    settle();
    if (printer < 3) ++ports_[printer].initialisations;
    openLane(printer);
    return PrinterStatus{0x90};
}

PrinterStatus SimPrinter::send(std::uint8_t printer, std::uint8_t byte) {
    settle();
    Port& p = ports_[printer % 3];
    const std::uint64_t n = p.sends++;
    const std::uint8_t status = n < p.statusScript.size() ? p.statusScript[n] : p.defaultStatus;
    const PrinterStatus s{status};
    // A byte the printer fails on does not reach the paper.
    if (!(s.ioError() || s.timeOut())) p.received.push_back(byte);
    openLane(printer);
    return s;
}

PrinterStatus SimPrinter::flush(std::uint8_t printer) {
    settle();
    openLane(printer);
    return PrinterStatus{0x90};
}

void SimPrinter::settle() {
    if (lane_.printer == PrinterLane::kNone) return;
    Port& p = ports_[lane_.printer];
    const auto taken = static_cast<std::size_t>(lane_.next - laneBuffer_.data());
    p.received.insert(p.received.end(), laneBuffer_.data(), lane_.next);
    p.sends += taken;
    p.laneBytes += taken;
    lane_ = PrinterLane{};
}

void SimPrinter::openLane(std::uint8_t printer) {
    if (laneBytes_ == 0 || printer >= 3) return;
    const Port& p = ports_[printer];
    const PrinterStatus fallback{p.defaultStatus};
    if (!p.present || p.sends < p.statusScript.size() || fallback.ioError() || fallback.timeOut())
        return;
    lane_.printer = printer;
    lane_.next = laneBuffer_.data();
    lane_.end = laneBuffer_.data() + laneBytes_;
}

// ---------------------------------------------------------------- speaker

void SimSpeaker::settle() {
    if (!active_ || log_.empty()) return;
    ToneRecord& t = log_.back();
    if (now_ >= t.start_tick + t.duration_ticks) {
        t.end_tick = t.start_tick + t.duration_ticks;
        active_ = false;
        soundClockRunning_ = false;
    }
}

void SimSpeaker::startTone(std::uint16_t divider, std::uint16_t duration_ticks) {
    settle();
    if (active_) silence();
    log_.push_back(ToneRecord{now_, now_, divider, duration_ticks, false});
    active_ = duration_ticks > 0;
    soundClockRunning_ = active_;
}

bool SimSpeaker::sounding() {
    settle();
    return active_;
}

void SimSpeaker::silence() {
    settle();
    if (active_) {
        log_.back().end_tick = now_;
        log_.back().cutOff = true;
    }
    active_ = false;
    soundClockRunning_ = false;
}

void SimSpeaker::waitTick() {
    advance(1);
}

void SimSpeaker::advance(std::uint64_t ticks) {
    for (std::uint64_t i = 0; i < ticks; ++i) {
        ++now_;
        settle();
    }
}

// ---------------------------------------------------------------- clock

DosDate SimClock::getDate() {
    const auto i = std::min<std::size_t>(dateReads++, dates.size() - 1);
    return dates[i];
}

DosTime SimClock::getTime() {
    const auto i = std::min<std::size_t>(timeReads++, times.size() - 1);
    return times[i];
}

// ---------------------------------------------------------------- video

void SimVideo::tick() {
    ++calls_;
    if (breakAt_ != 0 && calls_ == breakAt_) {
        breakAt_ = 0;
        pc_.system.raiseBreak();
    }
}

// ---------------------------------------------------------------- disk

namespace {

// A PC without a disk: nothing can be opened or made, and nothing is read.
class NoDisk final : public FileService {
  public:
    void setTransferArea(std::span<std::uint8_t, 128>) override {}
    std::uint8_t openFile(Fcb&) override { return kFailed; }
    std::uint8_t createFile(Fcb&) override { return kFailed; }
    std::uint8_t randomRead(Fcb&) override { return kReadNothing; }
    std::uint8_t closeFile(Fcb&) override { return kFailed; }
};

}  // namespace

// ---------------------------------------------------------------- the PC

SimulatedPc::SimulatedPc(std::uint8_t videoMode, const DiskMaker& disk)
    : video(*this, videoMode),
      keyboard(*this),
      system(videoMode),
      files(disk ? disk([this](std::uint8_t code) { system.criticalError(code); })
                 : std::make_unique<NoDisk>()),
      machine_{video, keyboard, printer, speaker, *files, clock, system} {}

SimulatedPc::~SimulatedPc() = default;

std::string SimulatedPc::row(int r) const {
    const auto& m = video.memory();
    std::string s;
    for (int c = 0; c < m.width(); ++c) s.push_back(static_cast<char>(m.cell(r - 1, c).ch));
    return s;
}

std::string SimulatedPc::trimmedRow(int r) const {
    std::string s = row(r);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

}  // namespace brenk::platform::sim
