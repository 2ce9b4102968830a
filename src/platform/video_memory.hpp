// The PC's text-mode video memory and the firmware video service that writes it. Both the
// simulated PC and the Linux host use it; a terminal renderer only reads it, like a monitor.
#pragma once

#include <array>
#include <cstdint>

#include "platform/services.hpp"

namespace brenk::platform {

class VideoMemory final : public VideoService {
  public:
    explicit VideoMemory(std::uint8_t initialMode = 3) { setMode(initialMode); }

    std::uint8_t getMode() override { return mode_; }
    void setMode(std::uint8_t mode) override;
    void setCursorShape(std::uint8_t top, std::uint8_t bottom) override;
    void setCursorPosition(std::uint8_t row, std::uint8_t column) override;
    void scrollUp(std::uint8_t lines, std::uint8_t attr, std::uint8_t top, std::uint8_t left,
                  std::uint8_t bottom, std::uint8_t right) override;
    void writeCharAttr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) override;

    // What a monitor sees.
    std::uint8_t mode() const { return mode_; }
    // 40 for modes 0 and 1, else 80.
    int width() const { return width_; }
    const Cell& cell(int row, int column) const { return cells_[row][column]; }  // from 0
    int cursorRow() const { return cursorRow_; }                                 // from 0
    int cursorColumn() const { return cursorColumn_; }                           // from 0
    CursorShape cursorShape() const { return shape_; }
    bool cursorVisible() const { return !shape_.hidden(); }
    // Rises on every change, so a renderer can tell whether anything is new.
    std::uint64_t generation() const { return generation_; }

    // The whole row as text of code page 437 codes (for tests): `width()` bytes.
    std::array<std::uint8_t, kMaxColumns> rowCodes(int row) const;

  private:
    std::uint8_t mode_ = 3;
    int width_ = 80;
    std::array<std::array<Cell, kMaxColumns>, kRows> cells_{};
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    CursorShape shape_{6, 7};
    std::uint64_t generation_ = 0;
};

// The video service of a machine: video memory written through the firmware calls, each call
// first letting the machine do what it does at every call (count it, let a signal in, keep a
// monitor up to date).
class TickingVideo : public VideoService {
  public:
    explicit TickingVideo(std::uint8_t initialMode) : memory_(initialMode) {}

    std::uint8_t getMode() final {
        tick();
        return memory_.getMode();
    }
    void setMode(std::uint8_t mode) final {
        tick();
        memory_.setMode(mode);
    }
    void setCursorShape(std::uint8_t top, std::uint8_t bottom) final {
        tick();
        memory_.setCursorShape(top, bottom);
    }
    void setCursorPosition(std::uint8_t row, std::uint8_t column) final {
        tick();
        memory_.setCursorPosition(row, column);
    }
    void scrollUp(std::uint8_t lines, std::uint8_t attr, std::uint8_t top, std::uint8_t left,
                  std::uint8_t bottom, std::uint8_t right) final {
        tick();
        memory_.scrollUp(lines, attr, top, left, bottom, right);
    }
    void writeCharAttr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) final {
        tick();
        memory_.writeCharAttr(ch, attr, count);
    }

    const VideoMemory& memory() const { return memory_; }

  protected:
    virtual void tick() = 0;

  private:
    VideoMemory memory_;
};

}  // namespace brenk::platform
