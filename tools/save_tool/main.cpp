// wompy-save: look inside save files and make them.
//
//   wompy-save dump FILE         print the record as JSON
//   wompy-save make JSON FILE    write a save file from JSON ("-" reads stdin)
//   wompy-save check FILE        print "ok", or the reason the file does not load
//
// Exit status: 0 done, 1 the file or the JSON is bad, 2 wrong usage.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<game::AppData> Load(const std::string& path) {
    auto bytes = ReadFile(path);
    if (!bytes) {
        std::cerr << path << ": cannot read the file\n";
        return std::nullopt;
    }
    auto data = game::LoadBytes(*bytes);
    if (!data) {
        std::cerr << path << ": " << data.Error().message << "\n";
        return std::nullopt;
    }
    return std::move(data).Value();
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
            json = tools::Json::parse(std::cin);
        } else {
            std::ifstream file(jsonPath);
            if (!file) {
                std::cerr << jsonPath << ": cannot read the file\n";
                return EXIT_BAD_INPUT;
            }
            json = tools::Json::parse(file);
        }
    } catch (const tools::Json::exception& e) {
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
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << outPath << ": cannot write the file\n";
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
