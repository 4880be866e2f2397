// Writing and reading the save record as the game does after every level
// start and finish, on the main thread. The records are the files the
// runtime's own formatter wrote (tests/data/nrbf/levels_N.bin), so that
// `bench/save/compare.sh` can time the runtime on the very same bytes.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/core/app_data.h"

namespace {

std::vector<std::uint8_t> ReferenceFile(std::int64_t levels) {
    std::string path = std::string(WOMPY_TEST_DATA_DIR) + "/nrbf/levels_" + std::to_string(levels) + ".bin";
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void BM_SaveBytes(benchmark::State& state) {
    std::vector<std::uint8_t> reference = ReferenceFile(state.range(0));
    auto data = game::LoadBytes(reference);
    if (!data) {
        state.SkipWithError(data.Error().message.c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> file = game::SaveBytes(data.Value());
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["reference_bytes"] = static_cast<double>(reference.size());
}
BENCHMARK(BM_SaveBytes)->Arg(10)->Arg(60)->Arg(500);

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
BENCHMARK(BM_LoadBytes)->Arg(10)->Arg(60)->Arg(500);

// The same file read again into the record that held it, as the game's
// loads are once the record exists: its strings keep their storage.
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
BENCHMARK(BM_LoadBytesInto)->Arg(10)->Arg(60)->Arg(500);

}  // namespace
