#include "host/linux/host_machine.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "base/cp437.hpp"
#include "base/shown_text.hpp"
#include "host/linux/disk/host_files.hpp"
#include "host/linux/host_clock.hpp"
#include "host/linux/host_sound.hpp"
#include "host/linux/printer/host_printer.hpp"
#include "host/linux/printer/page_printer_module.hpp"
#include "host/linux/terminal/host_keyboard.hpp"
#include "host/linux/terminal/monitor.hpp"
#include "host/linux/terminal/terminal_renderer.hpp"

namespace brenk::platform::host {

namespace {

std::uint64_t nowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Video memory that lets the host's signals in at every firmware call and keeps the monitor
// up to date while output goes on.
class HostVideo final : public TickingVideo {
  public:
    HostVideo(std::uint8_t mode, HostSignals& signals) : TickingVideo(mode), signals_(signals) {}
    void setMonitor(Monitor* monitor) { monitor_ = monitor; }

  private:
    void tick() override {
        signals_.poll();
        if (monitor_ && (++calls_ & 63) == 0) {
            const std::uint64_t now = nowMs();
            if (now - lastRefresh_ms_ >= 50) {
                lastRefresh_ms_ = now;
                monitor_->refresh();
            }
        }
    }
    HostSignals& signals_;
    Monitor* monitor_ = nullptr;
    std::uint64_t calls_ = 0;
    std::uint64_t lastRefresh_ms_ = 0;
};

// The disk files with the host's signals let in before every call, as the video does (and
// the printer ports every few thousand bytes): the record loop makes no other call, so without
// this a SIGTERM or SIGHUP would wait for the end of a long report.
class SignalPolledFiles final : public FileService {
  public:
    // The host's own files, so that each call goes straight to them.
    SignalPolledFiles(HostFiles& inner, HostSignals& signals) : inner_(inner), signals_(signals) {}
    void setTransferArea(std::span<std::uint8_t, 128> area) override {
        inner_.setTransferArea(area);
    }
    std::uint8_t openFile(Fcb& fcb) override {
        signals_.poll();
        return inner_.openFile(fcb);
    }
    std::uint8_t createFile(Fcb& fcb) override {
        signals_.poll();
        return inner_.createFile(fcb);
    }
    std::uint8_t randomRead(Fcb& fcb) override {
        signals_.poll();
        return inner_.randomRead(fcb);
    }
    std::uint8_t closeFile(Fcb& fcb) override { return inner_.closeFile(fcb); }

  private:
    HostFiles& inner_;
    HostSignals& signals_;
};

}  // namespace

// The page printers, or a one-line reason why a printer cannot be used (thrown before the title
// screen, and before anything of the run is made): the module not loaded, a destination that
// cannot take the file, a paper that cannot take the report, the font missing, the print
// system's destination not found. The module is loaded only for a command line that names a
// page printer. A print job's waits for its server give up at once when `signals` end the run;
// the printers keep them to the end.
std::unique_ptr<PagePrinters> loadPages(const HostConfig& config, const HostSignals& signals) {
    if (std::none_of(config.printers.begin(), config.printers.end(),
                     [](const PrinterSpec& p) { return isPagePrinter(p.kind); }))
        return nullptr;
    PageWaits waits;
    waits.wakeFd = signals.wakeFd();
    waits.ending = [&signals] { return signals.endSignal() != 0; };
    waits.breaks = [&signals] { return signals.breaks(); };
    waits.waiting = [&signals] { signals.beforeWait(); };
    std::string problem;
    std::unique_ptr<PagePrinters> printers =
        loadPagePrinters(pagePrintersModulePath(), config, std::move(waits), problem);
    if (!printers) throw std::runtime_error(problem);
    return printers;
}

std::string printJobName(const std::string& scoreFile, const std::string& label) {
    // A print job's name is text: a control character or a byte that is not UTF-8 (a file name
    // is any bytes) shows as '?'.
    const auto shown = [](std::string_view text) {
        std::string out;
        for (std::size_t at = 0; at < text.size();) {
            const std::optional<base::Utf8Character> c = base::decodeUtf8(text, at);
            if (!c || c->codePoint < 0x20 || c->codePoint == 0x7F ||
                (c->codePoint >= 0x80 && c->codePoint < 0xA0)) {
                out += '?';
                at += c ? c->length : 1;
                continue;
            }
            out.append(text.substr(at, c->length));
            at += c->length;
        }
        return out;
    };
    const std::string file = std::filesystem::path(scoreFile).filename().string();
    std::string name = shown(file);
    if (!label.empty()) name += (name.empty() ? "" : " - ") + shown(label);
    return name;
}

// The page printers' set-up for the run: the printers, the date their documents are stamped
// with, read from the machine's clock, and what a print job is named.
PageSetup pageSetup(std::unique_ptr<PagePrinters> printers, ClockService& clock,
                    const HostFiles& files, const std::string& label) {
    PageSetup setup;
    if (!printers) return setup;
    // A print job is named for what it holds: the score file the run opened (as the host's
    // file service found it, whether named on the command line or typed at the prompt) and
    // the page label.
    setup.jobName = [&files, label] { return printJobName(files.facts().opened, label); };
    setup.printers = std::move(printers);
    setup.date = [&clock] {
        // The document is dated with the machine's clock, so a fixed clock gives the same bytes.
        const DosDate date = clock.getDate();
        const DosTime time = clock.getTime();
        return PageDate{date.year, date.month, date.day, time.hour, time.minute, time.second};
    };
    return setup;
}

DriveMap drivesOf(const HostConfig& config) {
    DriveMap map;
    map.current = std::filesystem::current_path();
    map.letters = config.drives;
    map.checked = config.checkedScoreFile;
    return map;
}

ExistingFile findScoreFile(const HostConfig& config, const Fcb& fcb, std::uint64_t recordBytes) {
    HostFiles files(drivesOf(config), {});
    files.setPrinterOf(
        [&config](const struct stat& st) { return printerWritingTo(config.printers, st); });
    return files.findExisting(fcb, recordBytes);
}

struct HostMachine::Impl {
    Impl(const HostConfig& config, HostSignals& signals, std::unique_ptr<PagePrinters> pages)
        : hostSignals(signals),
          inputs(keySource()),
          video(config.videoMode, signals),
          system(signals, config.videoMode),
          monitor(::isatty(STDOUT_FILENO) == 1
                      ? std::make_unique<TerminalRenderer>(video.memory(), STDOUT_FILENO)
                      : nullptr),
          keyboard(STDIN_FILENO, ::isatty(STDIN_FILENO) == 1, signals, monitor.get(),
                   [this] { system.raiseBreak(); }),
          printers(config.printers, config.printerTimeout),
          speaker(
              soundMode(config.sound), STDOUT_FILENO, [&signals] { signals.poll(); },
              heard(soundMode(config.sound)) ? HostTime::real() : HostTime::skipping()),
          files(drivesOf(config), [this](std::uint8_t code) { system.criticalError(code); }),
          clock(config.clock),
          polledFiles(files, signals),
          machine{video, keyboard, printers, speaker, polledFiles, clock, system} {
        printers.setPoll([&signals] { signals.poll(); });
        printers.setPages(
            pageSetup(std::move(pages), clock, files, base::cp437ToUtf8(config.pageLabel)));
        keyboard.typeFirst(config.typedFirst);
        drives = config.drives;
        printers.setSignals(
            signals.wakeFd(), [&signals] { return signals.endSignal() != 0; },
            [&signals] { return signals.breaks(); }, [&signals] { signals.beforeWait(); });
        // Said at once; where the display is drawn on the terminal of standard error, which
        // would cover the line, it is shown below the display while the wait lasts and said on
        // standard error after the run.
        const auto waitBegins = [this](const std::string& note) {
            if (monitor && ::isatty(STDERR_FILENO) == 1) {
                monitor->showLineBelow("brenk-report: " + note);
                waitNotes.push_back(note);
            } else {
                std::fprintf(stderr, "brenk-report: %s\n", base::escapedText(note).c_str());
            }
        };
        const auto waitEnds = [this] {
            if (monitor) monitor->clearLineBelow();
        };
        printers.setWaitNote({waitBegins, waitEnds});
        files.setPrinterOf([this](const struct stat& st) { return printers.printerWritingTo(st); });
        files.setInputs(&inputs);
        printers.setInputs(&inputs);
        speaker.setInputs(&inputs);
    }

    static RunInputs keySource() {
        RunInputs inputs;
        inputs.addKeySource(STDIN_FILENO);
        return inputs;
    }

    // The default: the terminal's bell when the display is on a terminal, silence otherwise.
    static SoundMode soundMode(const std::optional<SoundMode>& sound) {
        if (sound) return *sound;
        return SoundMode{
            ::isatty(STDOUT_FILENO) == 1 ? SoundMode::Kind::Bell : SoundMode::Kind::None, {}};
    }

    // Tones take wall time only where someone hears them as they come: the bell, with the keys
    // typed on a terminal. Silence, a WAV file, or keys from a pipe or a file keep the tones'
    // timing and order without waiting for them.
    static bool heard(const SoundMode& mode) {
        return mode.kind == SoundMode::Kind::Bell && ::isatty(STDIN_FILENO) == 1;
    }

    HostSignals& hostSignals;
    RunInputs inputs;  // before everything that reads or writes a file
    HostVideo video;
    HostSystem system;
    std::unique_ptr<TerminalRenderer> monitor;  // none when standard output is no terminal
    HostKeyboard keyboard;
    HostPrinter printers;
    HostSpeaker speaker;
    HostFiles files;
    HostClock clock;
    SignalPolledFiles polledFiles;
    Machine machine;
    std::vector<std::string> waitNotes;
    std::array<std::optional<std::filesystem::path>, 26> drives;
};

HostMachine::HostMachine(const HostConfig& config, HostSignals& signals)
    : impl_(std::make_unique<Impl>(config, signals, loadPages(config, signals))) {
    impl_->video.setMonitor(impl_->monitor.get());
    // Before the host waits for a printer (a print server that does not answer, a file locked
    // by another run, a reader that reads nothing), the display is drawn as it stands.
    signals.setBeforeWait([monitor = impl_->monitor.get()] {
        if (monitor) monitor->refresh();
    });
    // On a terminal the break key is Ctrl+C on the key source: a wait looks for it there too.
    signals.setBreakKeys([keyboard = &impl_->keyboard] { return keyboard->breakKeys(); });
    if (impl_->monitor) {
        impl_->monitor->setSmallTerminalNote([](const std::string& note) {
            std::fprintf(stderr, "brenk-report: %s\n", note.c_str());
        });
    }
}

HostMachine::~HostMachine() {
    impl_->hostSignals.setBeforeWait({});
    impl_->hostSignals.setBreakKeys({});
}

Machine& HostMachine::machine() {
    return impl_->machine;
}
const VideoMemory& HostMachine::screen() const {
    return impl_->video.memory();
}
HostSystem& HostMachine::system() {
    return impl_->system;
}
const RunInputs& HostMachine::inputs() const {
    return impl_->inputs;
}

HostMachine::Facts HostMachine::facts() const {
    Facts f;
    f.disk = impl_->files.facts();
    for (std::uint8_t i = 0; i < 3; ++i) {
        f.printerFailures[i] = impl_->printers.failureDetail(i);
        f.printerAbsent[i] = impl_->printers.portAddress(i) == 0;
    }
    for (std::uint8_t i = 0; i < 3; ++i) f.deliveries[i] = impl_->printers.delivery(i);
    f.keySourceEnded = impl_->keyboard.ended();
    for (std::size_t letter = 1; letter < impl_->drives.size(); ++letter)
        if (impl_->drives[letter])
            f.mappedDrives.emplace_back(static_cast<char>('@' + letter),
                                        impl_->drives[letter]->string());
    return f;
}

HostMachine::Finish HostMachine::finish() {
    Finish result;
    result.notes = impl_->waitNotes;
    for (const std::string& note : impl_->files.notes()) result.notes.push_back(note);
    if (impl_->monitor) {
        const std::string text = impl_->monitor->finish();
        if (!text.empty()) result.notes.push_back(text);
    }
    impl_->keyboard.restoreTerminal();
    if (!impl_->speaker.finish()) {
        result.notes.push_back(impl_->speaker.error());
        result.failed = true;
    }
    if (const std::string text = impl_->printers.finish(); !text.empty()) {
        result.notes.push_back(text);
        result.failed = true;
    }
    result.reports = impl_->printers.reports();
    return result;
}

}  // namespace brenk::platform::host
