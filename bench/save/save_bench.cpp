// Writing and reading the save record as the game does after every level
// start and finish. The records are those the runtime's own formatter wrote
// (tests/data/nrbf/levels_N.bin, made by tools/nrbf_reference): read from
// $WOMPY_SAVE_REFERENCE_DIR/levels_N.bin when it is there (as
// `bench/save/compare.sh` has it, to time the runtime on the very same
// bytes), made here the same way otherwise (LongRecord; the tests hold
// SaveBytes of these records to the runtime's files, byte for byte).
//
// BM_SaveOnTheMainThread is what a save costs the frame that asks for it:
// before, the whole atomic write with its two syncs (BM_..._WritingItself);
// now, making the bytes and handing them to the worker.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/background_writer.h"
#include "engine/core/storage.h"
#include "game/core/app_data.h"
#include "tests/game/core_app_data/fixture_records.h"

namespace {

using app_data_test::REFERENCE_LIBRARY;

// The runtime's file of a record of `levels` levels.
std::vector<std::uint8_t> ReferenceFile(std::int64_t levels) {
    if (const char* dir = std::getenv("WOMPY_SAVE_REFERENCE_DIR"); dir != nullptr && *dir != '\0') {
        std::ifstream file(std::string(dir) + "/levels_" + std::to_string(levels) + ".bin", std::ios::binary);
        if (file) return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    return game::SaveBytes(app_data_test::LongRecord(static_cast<int>(levels)), REFERENCE_LIBRARY);
}

void BM_SaveBytes(benchmark::State& state) {
    std::vector<std::uint8_t> reference = ReferenceFile(state.range(0));
    auto data = game::LoadBytes(reference);
    if (!data) {
        state.SkipWithError(data.Error().message.c_str());
        return;
    }
    std::vector<std::uint8_t> file;
    for (auto _ : state) {
        file = game::SaveBytes(data.Value(), REFERENCE_LIBRARY);
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.counters["reference_bytes"] = static_cast<double>(reference.size());
    state.counters["same_bytes"] = file == reference ? 1 : 0;
}
BENCHMARK(BM_SaveBytes)->Arg(10)->Arg(60)->Arg(500)->Arg(5000);

void BM_LoadBytes(benchmark::State& state) {
    std::vector<std::uint8_t> reference = ReferenceFile(state.range(0));
    for (auto _ : state) {
        auto data = game::LoadBytes(reference);
        if (!data) {
            state.SkipWithError(data.Error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(&data);
    }
    state.counters["file_bytes"] = static_cast<double>(reference.size());
}
BENCHMARK(BM_LoadBytes)->Arg(10)->Arg(60)->Arg(500)->Arg(5000);

// The same file read again into the record that held it, as the game's
// loads are once its record exists: its strings keep their storage.
void BM_LoadBytesInto(benchmark::State& state) {
    std::vector<std::uint8_t> reference = ReferenceFile(state.range(0));
    game::AppData record;
    for (auto _ : state) {
        if (auto error = game::LoadBytesInto(reference, record)) {
            state.SkipWithError(error->message.c_str());
            break;
        }
        benchmark::DoNotOptimize(&record);
    }
    state.counters["file_bytes"] = static_cast<double>(reference.size());
}
BENCHMARK(BM_LoadBytesInto)->Arg(10)->Arg(60)->Arg(500)->Arg(5000);

// A data folder of the benchmark's own, removed at the end.
struct BenchFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("wompy_bench_save_" + std::to_string(::getpid()));
    BenchFolder() { std::filesystem::remove_all(path); }
    ~BenchFolder() { std::filesystem::remove_all(path); }
};

// A save as the frame that asks for it pays: wall time, as a sync is mostly waiting.
void BM_SaveOnTheMainThread(benchmark::State& state, bool writingItself) {
    const game::AppData data = app_data_test::LongRecord(static_cast<int>(state.range(0)));
    BenchFolder folder;
    engine::Storage storage(folder.path);
    std::string error;
    storage.TryLock(error);
    engine::BackgroundWriter writer(storage, "bench");
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = game::SaveBytes(data);
        if (writingItself) {
            if (!storage.WriteAtomic("appData.json.bin", bytes, error)) state.SkipWithError(error.c_str());
        } else {
            writer.Write("appData.json.bin", std::move(bytes));
        }
    }
    writer.Flush();
    state.counters["disk_writes"] = static_cast<double>(writingItself ? state.iterations() : writer.writtenCount());
}
BENCHMARK_CAPTURE(BM_SaveOnTheMainThread, WritingItself, true)->Arg(60)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SaveOnTheMainThread, HandingOver, false)->Arg(60)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
