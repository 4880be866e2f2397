// wompy-save: look inside save files and make them.
//
//   wompy-save dump FILE         print the record as JSON
//   wompy-save make JSON FILE    write a save file from JSON ("-" reads stdin)
//   wompy-save check FILE        print "ok", or the reason the file does not load
//
// Exit status: 0 done, 1 the file or the JSON is bad, 2 wrong usage.
//
// Only regular files up to the size a save can be are read, and `make` writes
// the way the game does (a temporary file renamed over the target), so a full
// disk or a crash never leaves the old save cut short. `make` writes only what
// the game would load, by the game's own reader and limits, and checks that
// before it touches the target or its folder.

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "tools/save_tool/save_json.h"

namespace {

constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;

int Usage() {
    std::cerr << "usage: wompy-save dump FILE\n"
                 "       wompy-save make JSON FILE\n"
                 "       wompy-save check FILE\n";
    return EXIT_USAGE;
}

// Hand-made JSON is never this deep; a deeper one is refused before it can exhaust the stack.
constexpr int MAX_JSON_DEPTH = 64;

std::optional<game::AppData> Load(const std::string& path) {
    engine::Storage::ReadResult read = engine::Storage::ReadPath(path, game::MAX_SAVE_BYTES);
    switch (read.status) {
        case engine::Storage::ReadResult::Status::Missing:
            std::cerr << path << ": cannot read the file: there is no such file\n";
            return std::nullopt;
        case engine::Storage::ReadResult::Status::Failed:
            std::cerr << path << ": cannot read the file: " << read.error << "\n";
            return std::nullopt;
        case engine::Storage::ReadResult::Status::TooLarge:
            std::cerr << path << ": not a save file: " << read.error << "\n";
            return std::nullopt;
        case engine::Storage::ReadResult::Status::Ok: break;
    }
    auto data = game::LoadBytes(read.bytes);
    if (!data) {
        std::cerr << path << ": " << data.Error().message << "\n";
        return std::nullopt;
    }
    return std::move(data).Value();
}

tools::Json ParseBounded(std::istream& in) {
    return tools::Json::parse(in, [](int depth, tools::Json::parse_event_t, tools::Json&) {
        if (depth > MAX_JSON_DEPTH)
            throw std::runtime_error("nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
        return true;
    });
}

int Dump(const std::string& path) {
    auto data = Load(path);
    if (!data) return EXIT_BAD_INPUT;
    std::cout << tools::AppDataToJson(*data).dump(2) << "\n";
    return 0;
}

int Check(const std::string& path) {
    if (!Load(path)) return EXIT_BAD_INPUT;
    std::cout << "ok\n";
    return 0;
}

int Make(const std::string& jsonPath, const std::string& outPath) {
    tools::Json json;
    try {
        if (jsonPath == "-") {
            json = ParseBounded(std::cin);
        } else {
            std::ifstream file(jsonPath);
            if (!file) {
                std::cerr << jsonPath << ": cannot read the file\n";
                return EXIT_BAD_INPUT;
            }
            json = ParseBounded(file);
        }
    } catch (const std::exception& e) {
        std::cerr << jsonPath << ": not JSON: " << e.what() << "\n";
        return EXIT_BAD_INPUT;
    }
    std::vector<std::string> errors;
    game::AppData data = tools::AppDataFromJson(json, errors);
    if (!errors.empty()) {
        for (const std::string& error : errors) std::cerr << jsonPath << ": " << error << "\n";
        return EXIT_BAD_INPUT;
    }
    std::vector<std::uint8_t> bytes = game::SaveBytes(data);
    // A record the game would refuse is worse than none: the game would set it aside.
    if (bytes.size() > game::MAX_SAVE_BYTES) {
        std::cerr << outPath << ": not made: the file would be " << bytes.size() << " bytes, more than the "
                  << game::MAX_SAVE_BYTES << " bytes a save can be\n";
        return EXIT_BAD_INPUT;
    }
    if (auto loaded = game::LoadBytes(bytes); !loaded) {
        std::cerr << outPath << ": not made: the game could not load it: " << loaded.Error().message << "\n";
        return EXIT_BAD_INPUT;
    }
    const std::filesystem::path target(outPath);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") {
        std::cerr << outPath << ": not a file name\n";
        return EXIT_BAD_INPUT;
    }
    engine::Storage folder(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
    std::string error;
    // A game running on this folder would write its own record over ours, or we over its.
    if (!folder.TryLock(error)) {
        std::cerr << outPath << ": cannot write the file: " << error << "\n";
        return EXIT_BAD_INPUT;
    }
    if (!folder.WriteAtomic(name, bytes, error)) {
        std::cerr << outPath << ": cannot write the file: " << error << "\n";
        return EXIT_BAD_INPUT;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "dump") return Dump(args[1]);
    if (args.size() == 2 && args[0] == "check") return Check(args[1]);
    if (args.size() == 3 && args[0] == "make") return Make(args[1], args[2]);
    return Usage();
}
