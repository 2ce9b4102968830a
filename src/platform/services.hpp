// The services the report generator needs from the PC firmware, the PC hardware and the disk
// operating system. The system's code reaches the machine only through these interfaces; a
// simulated PC (host/sim) and the Linux host (host/linux) implement them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/fcb.hpp"

namespace brenk::platform {

// ---------------------------------------------------------------- video (firmware int 10h)

inline constexpr int kRows = 25;
inline constexpr int kMaxColumns = 80;

// One cell of video memory: a code page 437 character code and its attribute.
struct Cell {
    std::uint8_t ch = 32;
    std::uint8_t attr = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Cursor shape as top and bottom scan line; bit 5 of the top value hides the cursor.
struct CursorShape {
    std::uint8_t top = 6;
    std::uint8_t bottom = 7;
    static constexpr std::uint8_t kHideBit = 0x20;
    bool hidden() const { return (top & kHideBit) != 0; }
    friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

class VideoService {
  public:
    virtual ~VideoService() = default;
    // 0Fh: the current video mode.
    virtual std::uint8_t getMode() = 0;
    // 00h: sets a text mode; the screen is blanked (attribute 7) and the cursor goes home.
    virtual void setMode(std::uint8_t mode) = 0;
    // 01h: cursor shape; bit 5 of top hides the cursor.
    virtual void setCursorShape(std::uint8_t top, std::uint8_t bottom) = 0;
    // 02h: cursor position on page 0; row and column counted from 0.
    virtual void setCursorPosition(std::uint8_t row, std::uint8_t column) = 0;
    // 06h: scrolls the window (rows top..bottom, columns left..right, inclusive, from 0) up by
    // `lines` rows; 0 lines blanks the whole window. Freed rows are blanks with `attr`.
    virtual void scrollUp(std::uint8_t lines, std::uint8_t attr, std::uint8_t top,
                          std::uint8_t left, std::uint8_t bottom, std::uint8_t right) = 0;
    // 09h: writes `count` cells from the cursor on with the character and attribute; the
    // cursor does not move.
    virtual void writeCharAttr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) = 0;
};

// ---------------------------------------------------------------- keyboard (firmware int 16h)

// A key as the keyboard service delivers it: character code and scan code. An extended key
// (arrows, Ins, Del, function keys) has character code 0.
struct KeyCode {
    std::uint8_t charCode = 0;
    std::uint8_t scanCode = 0;
    friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

class KeyboardService {
  public:
    virtual ~KeyboardService() = default;
    // 01h: is a key waiting?
    virtual bool keyWaiting() = 0;
    // 00h: takes the waiting key. Only called after keyWaiting() said yes.
    virtual KeyCode readKey() = 0;
    // Waits, without spinning, until a key may be waiting or an interrupt (the break key) has
    // come. When the key source has ended for good, the platform raises the break interrupt
    // instead, so a waiting line editor always ends.
    virtual void waitForEvent() = 0;
};

// ---------------------------------------------------------------- printer (firmware int 17h)

// The printer status byte the firmware returns in AH.
struct PrinterStatus {
    std::uint8_t value = 0x90;  // selected, not busy
    static constexpr std::uint8_t kTimeOut = 0x01;
    static constexpr std::uint8_t kIoError = 0x08;
    static constexpr std::uint8_t kOutOfPaper = 0x20;
    bool timeOut() const { return (value & kTimeOut) != 0; }
    bool ioError() const { return (value & kIoError) != 0; }
    bool outOfPaper() const { return (value & kOutOfPaper) != 0; }
    // The status fails the byte that got it: I/O error or time-out (out of paper alone does not).
    bool fails() const { return ioError() || timeOut(); }
    friend bool operator==(const PrinterStatus&, const PrinterStatus&) = default;
};

// A window into a printer's buffer that bytes go into without a call: while `printer` names a
// port, up to end - next bytes may be stored at next, next moved past them, and each is taken
// as send() takes a byte that gets a ready status. The service owns the lane: every call on it
// may move or close it (printer kNone), and it counts the bytes stored there as sent before it
// does anything else.
struct PrinterLane {
    static constexpr std::uint8_t kNone = 0xFF;
    std::uint8_t printer = kNone;
    std::uint8_t* next = nullptr;
    std::uint8_t* end = nullptr;
};

// The printer-port words of the firmware data area: the base addresses of the ports that
// LPT1, LPT2 and LPT3 name, in the order the firmware found them.
inline constexpr std::uint16_t kPrinterPortWords[3] = {0x3BC, 0x378, 0x278};

class PrinterService {
  public:
    virtual ~PrinterService() = default;
    // The service's lane, the same object for the whole run; none for a host without one.
    virtual PrinterLane* lane() { return nullptr; }
    // Opens the lane to `printer` anew, over as much room as the service can give it now: a call
    // that sends nothing, for a caller whose bytes the lane left open has no room for. A host
    // without a lane does nothing.
    virtual void renewLane(std::uint8_t /*printer*/) {}
    // The printer-port word of the firmware data area for printer 0..2 (LPT1..LPT3); 0 = none.
    virtual std::uint16_t portAddress(std::uint8_t printer) = 0;
    // 01h: initialises the port.
    virtual PrinterStatus initialise(std::uint8_t printer) = 0;
    // 00h: sends one byte; returns the status.
    virtual PrinterStatus send(std::uint8_t printer, std::uint8_t byte) = 0;

    // Pushes every byte accepted so far to the sink and reports its status as send() does. A
    // host that buffers printer output fails here at the latest; a failure already seen is
    // reported again.
    virtual PrinterStatus flush(std::uint8_t printer) = 0;
};

// ---------------------------------------------------------------- timer and speaker

// The PC timer's input clock and the sound clock that times the tones.
inline constexpr std::uint32_t kTimerInputHz = 1'193'182;
inline constexpr std::uint32_t kSoundClockDivider = 2048;
inline constexpr std::uint32_t kToneDividend = 1'193'180;

class SpeakerService {
  public:
    virtual ~SpeakerService() = default;
    // Starts a tone at once: the tone generator divider (1,193,180 / frequency), sounding for
    // `duration_ticks` ticks of the sound clock (1,193,182 / 2048 ticks a second); the speaker
    // falls silent by itself when they have run out.
    virtual void startTone(std::uint16_t divider, std::uint16_t duration_ticks) = 0;
    // Is a tone still sounding?
    virtual bool sounding() = 0;
    // Silences the speaker at once; the timer gets its normal rate back.
    virtual void silence() = 0;
    // Waits until the next sound-clock tick, or less if an interrupt comes.
    virtual void waitTick() = 0;
};

// ---------------------------------------------------------------- disk files (DOS int 21h FCB)

class FileService {
  public:
    // The AL results of the FCB calls.
    static constexpr std::uint8_t kDone = 0x00;         // opened, made, a whole block read
    static constexpr std::uint8_t kReadNothing = 0x01;  // the block lies past the end
    static constexpr std::uint8_t kReadWrapped = 0x02;  // transfer area too near a segment end
    static constexpr std::uint8_t kReadPartial = 0x03;  // part of a block, at the end of the file
    static constexpr std::uint8_t kFailed = 0xFF;       // not found, or no room

    virtual ~FileService() = default;
    // 1Ah: the 128-byte transfer area the next file call moves data to.
    virtual void setTransferArea(std::span<std::uint8_t, 128> area) = 0;
    // 0Fh: opens by FCB. 00h opened (file size written into the FCB), FFh not found.
    virtual std::uint8_t openFile(Fcb& fcb) = 0;
    // 16h: creates an empty file by FCB. 00h made, FFh no room (or the name is refused).
    virtual std::uint8_t createFile(Fcb& fcb) = 0;
    // 21h: reads the 128-byte block named by the FCB's random record number into the transfer
    // area. 00h whole block, 01h nothing (past the end), 02h segment wrap, 03h partial block.
    virtual std::uint8_t randomRead(Fcb& fcb) = 0;
    // 10h: closes by FCB.
    virtual std::uint8_t closeFile(Fcb& fcb) = 0;
};

// ---------------------------------------------------------------- clock (DOS int 21h 2Ah, 2Ch)

struct DosDate {
    std::uint16_t year = 1980;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t dayOfWeek = 2;
};

struct DosTime {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t hundredths = 0;
};

class ClockService {
  public:
    virtual ~ClockService() = default;
    virtual DosDate getDate() = 0;
    virtual DosTime getTime() = 0;
};

// ---------------------------------------------------------------- system: vectors, data area

// The interrupt vectors and firmware words that start-up takes over or keeps, and the end of
// the process.
class SystemService {
  public:
    virtual ~SystemService() = default;

    // Break interrupt (1Bh). The handler runs "at any moment" from the system's point of view:
    // the platform calls it from inside any service call once the break has come. An empty
    // function gives the vector back.
    virtual void setBreakHandler(std::function<void()> handler) = 0;
    // Critical-error interrupt (24h): called with the error code (low byte of DI) when a file
    // call meets a hardware failure. The handler does not return: it throws. Empty gives back.
    virtual void setCriticalErrorHandler(std::function<void(std::uint8_t code)> handler) = 0;
    // Division fault (interrupt 0): taken over and given back.
    virtual void setDivisionFaultHandler(std::function<void()> handler) = 0;
    // Timer and keyboard vectors: kept at start-up, given back at the end.
    virtual void keepTimerAndKeyboardVectors() = 0;
    virtual void restoreTimerAndKeyboardVectors() = 0;

    // Firmware data area words.
    virtual std::uint16_t equipmentWord() = 0;
    virtual void setEquipmentWord(std::uint16_t value) = 0;
    virtual std::uint16_t memorySizeWord() = 0;
    virtual void setMemorySizeWord(std::uint16_t value) = 0;

    // Masks the serial ports' interrupt lines at the interrupt controller.
    virtual void maskSerialInterrupts() = 0;
    // The place a following program reads the CompletionCode from.
    virtual void storeCompletionCode(std::uint8_t code) = 0;
    // The operating system's terminate service. It returns to the caller, which then unwinds
    // the run; the host ends the process afterwards.
    virtual void terminate() = 0;
};

// ---------------------------------------------------------------- the machine

// Thrown out of any service call when the host ends the run from outside (an ending signal:
// SIGTERM, SIGHUP and the like): the run closes its files, pushes out the printer output and
// lets it pass, and the program then ends by the same signal.
struct EndAtOnce {
    int signal = 0;
};

// Everything the system may call, in one place; a run receives it at start-up.
struct Machine {
    VideoService& video;
    KeyboardService& keyboard;
    PrinterService& printer;
    SpeakerService& speaker;
    FileService& files;
    ClockService& clock;
    SystemService& system;
};

}  // namespace brenk::platform
