// The string space on the report's hot paths: making and releasing temporaries, and cutting a
// score pair out of the 20-byte score field.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "values/string_space.hpp"
#include "values/strings.hpp"

namespace {

using namespace brenk::values;

// One temporary made and released, as every text item of a print statement does.
void makeAndReleaseTemporary(benchmark::State& state) {
    auto space = std::make_unique<StringSpace>();
    const auto length = static_cast<std::int16_t>(state.range(0));
    for (auto _ : state) {
        std::span<std::uint8_t> fill;
        const ByteString t = space->makeTemporary(length, fill);
        fill[0] = 1;
        benchmark::DoNotOptimize(fill.data());
        space->release(t);
    }
}
BENCHMARK(makeAndReleaseTemporary)->Arg(2)->Arg(39)->Arg(255);

// Fifteen temporaries held at once, then all released, as after a RuntimeError.
void fillAndReleaseAllTemporaries(benchmark::State& state) {
    auto space = std::make_unique<StringSpace>();
    for (auto _ : state) {
        for (int i = 0; i < kTemporarySlots; ++i) {
            std::span<std::uint8_t> fill;
            benchmark::DoNotOptimize(space->makeTemporary(8, fill));
        }
        space->releaseAllTemporaries();
    }
    state.SetItemsProcessed(state.iterations() * kTemporarySlots);
}
BENCHMARK(fillAndReleaseAllTemporaries);

// Making a temporary when the area is fragmented and must be compacted first.
void makeTemporaryWithCompaction(benchmark::State& state) {
    auto space = std::make_unique<StringSpace>();
    for (auto _ : state) {
        state.PauseTiming();
        space->reset();
        for (VariableId id = 0; id < 30; ++id) {
            assignText(*space, id, repeatChar(*space, 2000, 'x'));
        }
        for (VariableId id = 0; id < 30; id += 2) assignText(*space, id, ByteString());
        state.ResumeTiming();
        std::span<std::uint8_t> fill;
        space->release(space->makeTemporary(5000, fill));
    }
}
BENCHMARK(makeTemporaryWithCompaction);

// The record path: substring of the 20-byte score field view, then integerFromBytes.
void substringOfScoreField(benchmark::State& state) {
    auto space = std::make_unique<StringSpace>();
    const auto offset = *space->reserveTop(80);
    std::memset(space->memory(offset, 80).data(), 7, 80);
    space->bindView(5, offset + 56, 20);
    std::int16_t start = 1;
    for (auto _ : state) {
        const ByteString pair = substring(*space, space->variable(5), start, 2);
        benchmark::DoNotOptimize(integerFromBytes(*space, pair));
        start = start == 19 ? 1 : static_cast<std::int16_t>(start + 2);
    }
}
BENCHMARK(substringOfScoreField);

}  // namespace
