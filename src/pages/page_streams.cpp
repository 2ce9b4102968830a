#include "pages/page_streams.hpp"

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <optional>

namespace brenk::pages {

namespace {

// Sheets in flight for each worker: one being made, three waiting.
constexpr std::size_t kSlotsPerWorker = 4;
constexpr int kMostWorkers = 4;

}  // namespace

int PageStreams::machineWorkers() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    int cores = 1;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) cores = CPU_COUNT(&cpus);
    if (cores <= 2) return 0;
    return std::min(cores - 1, kMostWorkers);
}

PageStreams::PageStreams(const TextGrid& grid, const Deflate& deflate, int compressionLevel,
                         int workers)
    : grid_(grid),
      deflate_(deflate),
      level_(compressionLevel),
      workers_(std::clamp(workers, 0, kMostWorkers)),
      own_(grid, deflate, compressionLevel) {
    const std::size_t slots =
        workers_ == 0 ? 1 : kSlotsPerWorker * static_cast<std::size_t>(workers_);
    for (std::size_t i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
}

PageStreams::~PageStreams() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void PageStreams::make(Maker& maker, Slot& slot) {
    try {
        maker.content.clearShown();
        const std::string_view text = maker.content.of(slot.sheet, slot.margin);
        const std::span<const std::uint8_t> deflated = maker.deflater.compress(
            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        slot.deflated.assign(deflated.begin(), deflated.end());
        slot.shown = maker.content.shown();
        slot.error = 0;
    } catch (const std::bad_alloc&) {
        slot.error = ENOMEM;
    } catch (...) {
        slot.error = EIO;
    }
}

void PageStreams::start() {
    // Every signal blocked while the workers start, so they begin and stay with all of them
    // blocked; the calling thread's mask is given back.
    sigset_t all;
    sigset_t kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    try {
        for (int i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
    } catch (...) {
        // No more threads could be started: the sheets are made by those there are, or here.
        workers_ = static_cast<int>(threads_.size());
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

void PageStreams::work() {
    // A worker that cannot get its tools (no memory) makes nothing: the sheets it would have
    // made are made by the others, or by the calling thread while it waits for them.
    std::optional<Maker> own;
    try {
        own.emplace(grid_, deflate_, level_);
    } catch (...) {
        return;
    }
    Maker& maker = *own;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return ending_.load() || next_ < given_.load(); });
        if (ending_) return;
        Slot& slot = *slots_[next_ % slots_.size()];
        ++next_;
        lock.unlock();
        make(maker, slot);
        slot.done.store(true);
        if (waiting_.load()) {
            const std::lock_guard<std::mutex> wake(mutex_);
            done_.notify_all();
        }
    }
}

void PageStreams::put(const Sheet& sheet, std::span<const MarginText> margin) {
    // The first sheet, and every sheet without workers, is made here and now.
    const bool here = workers_ == 0 || given_ == 0;
    if (!here && threads_.empty()) start();
    Slot& slot = *slots_[given_ % slots_.size()];
    slot.sheet = sheet;
    slot.margin.assign(margin.begin(), margin.end());
    if (here || workers_ == 0) {
        make(own_, slot);
        slot.done.store(true);
        const std::lock_guard<std::mutex> lock(mutex_);
        ++given_;
        ++next_;
        return;
    }
    slot.done.store(false);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++given_;
    }
    work_.notify_one();
}

bool PageStreams::ready() {
    return taken_ < given_.load() && slots_[taken_ % slots_.size()]->done.load();
}

PageStreams::Stream PageStreams::take() {
    Slot& slot = *slots_[taken_ % slots_.size()];
    while (!slot.done.load()) {
        // Rather than wait, the calling thread makes the next sheet no worker has taken up
        // (the oldest itself when the workers are all busy or have no core): on a busy machine
        // it does the work a worker cannot get to.
        Slot* help = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (next_ < given_) help = slots_[next_++ % slots_.size()].get();
        }
        if (help != nullptr) {
            make(own_, *help);
            help->done.store(true);
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_ = true;
        done_.wait(lock, [&slot] { return slot.done.load(); });
        waiting_ = false;
    }
    ++taken_;
    for (std::size_t c = 0; c < slot.shown.size(); ++c)
        if (slot.shown[c] != 0) shownSet_.set(c);
    return {slot.deflated, slot.error};
}

}  // namespace brenk::pages
