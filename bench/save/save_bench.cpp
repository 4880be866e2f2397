// Writing and reading a save with 60 played levels: the save is written after
// every level start and finish, on the main thread.

#include <benchmark/benchmark.h>

#include "game/core/app_data.h"

namespace {

game::AppData SixtyLevels() {
    game::AppData data;
    data.currentLevel = "Level59";
    for (int i = 0; i < 60; ++i) {
        game::AppDataLevel level;
        level.name = "Level" + std::to_string(i);
        level.attemptNumber = 1 + i % 4;
        level.firstStartedAtString = "2027-01-01T10:00:00.0000000Z";
        level.startedAtString = "2027-01-02T10:" + std::to_string(10 + i % 50) + ":00.1234567Z";
        level.finishedAtString = "2027-01-02T10:" + std::to_string(10 + i % 50) + ":30.7654321Z";
        data.playedLevels.push_back(std::move(level));
    }
    data.unlockedSecretLevels = std::vector<std::string>{"SecretLevel"};
    data.specialDialogsSeen = std::vector<game::SpecialDialogType>{game::SpecialDialogType::Christmas,
                                                                   game::SpecialDialogType::LateNight};
    data.createdAtString = "2027-01-01T09:59:00.0000000Z";
    data.updatedAtString = "2027-01-02T11:00:00.0000000Z";
    data.latestVersionOpened = "1.0.0";
    data.sessionType = game::SessionType::Standard;
    return data;
}

void BM_SaveBytes(benchmark::State& state) {
    const game::AppData data = SixtyLevels();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> file = game::SaveBytes(data);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveBytes);

void BM_LoadBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> file = game::SaveBytes(SixtyLevels());
    for (auto _ : state) {
        auto data = game::LoadBytes(file);
        if (!data) state.SkipWithError(data.Error().message.c_str());
        benchmark::DoNotOptimize(&data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_LoadBytes);

}  // namespace
