// The content streams of a PDF's finished sheets, made and compressed on worker threads where
// the machine has cores to spare, and handed back in the order the sheets were given, so the
// document's bytes are the same whatever the number of threads. At most capacity() sheets (four
// a worker) are in flight: each is copied into a slot of its own, and a slot is free again once
// its stream was taken. The workers take no signal (they are started with every signal blocked), so
// the host's signals reach the thread that runs the report as before; a failure in a worker (no
// memory) comes back with the sheet's stream as an errno value.
//
// With no workers every sheet is made on the calling thread when it is given: the same steps,
// in the same slot, on the same thread. The first sheet of a document is made so too, so a
// document of one sheet starts no thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "pages/pdf_objects.hpp"
#include "pages/pdf_sheet_content.hpp"
#include "pages/sheet.hpp"

namespace brenk::pages {

class PageStreams {
  public:
    // The workers this machine gives a document: none on one or two cores (of those the
    // process may run on), else one fewer than the cores, at most 4.
    static int machineWorkers();

    PageStreams(const TextGrid& grid, const Deflate& deflate, int compressionLevel, int workers);
    ~PageStreams();
    PageStreams(const PageStreams&) = delete;
    PageStreams& operator=(const PageStreams&) = delete;

    // Sheets given and not yet taken, and how many there may be.
    std::size_t inFlight() const { return given_ - taken_; }
    std::size_t capacity() const { return slots_.size(); }

    // Gives a finished sheet and the texts in its margin (copied); inFlight() < capacity().
    void put(const Sheet& sheet, std::span<const MarginText> margin);
    // Whether the oldest sheet in flight has its stream.
    bool ready();

    struct Stream {
        std::span<const std::uint8_t> deflated;  // the content stream, compressed
        int error = 0;                           // or why it could not be made
    };
    // The oldest sheet's stream, waiting for it (and making sheets no worker has taken up
    // meanwhile); inFlight() > 0. It stays valid until the next put().
    Stream take();

    // Every code shown on the sheets taken so far (the blank among them when a gap was shown).
    const std::bitset<256>& codesShown() const { return shownSet_; }

  private:
    struct Slot {
        Sheet sheet{1};
        std::vector<MarginText> margin;
        std::vector<std::uint8_t> deflated;
        std::array<std::uint8_t, 256> shown{};
        int error = 0;
        std::atomic<bool> done{false};
    };
    // What one thread makes streams with.
    struct Maker {
        Maker(const TextGrid& grid, const Deflate& deflate, int level)
            : content(grid), deflater(deflate, level) {}
        SheetContent content;
        Deflater deflater;
    };
    static void make(Maker& maker, Slot& slot);
    void start();
    void work();

    TextGrid grid_;
    const Deflate& deflate_;
    int level_;
    int workers_;
    Maker own_;  // the calling thread's
    std::vector<std::unique_ptr<Slot>> slots_;
    // Sheets given (written by the calling thread), the next one a worker takes up (under
    // mutex_), and those taken back.
    std::atomic<std::size_t> given_{0};
    std::size_t next_ = 0;
    std::size_t taken_ = 0;
    std::bitset<256> shownSet_;

    std::mutex mutex_;
    std::condition_variable work_;      // a sheet to make, or the end
    std::condition_variable done_;      // a stream made
    std::atomic<bool> waiting_{false};  // the calling thread sleeps in take()
    std::atomic<bool> ending_{false};
    std::vector<std::thread> threads_;
};

}  // namespace brenk::pages
