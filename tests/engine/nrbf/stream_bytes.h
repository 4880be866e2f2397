#pragma once

// Hand-made streams for the cases no formatter writes: each call appends the
// bytes of one field, little-endian as the format wants them.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nrbf_test {

class StreamBytes {
  public:
    StreamBytes& U8(std::uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    StreamBytes& I32(std::int32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        return *this;
    }
    StreamBytes& U64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    /// A length-prefixed string of raw bytes.
    StreamBytes& Str(std::string_view text) {
        auto length = static_cast<std::uint32_t>(text.size());
        do {
            std::uint8_t byte = length & 0x7F;
            length >>= 7;
            bytes.push_back(length != 0 ? static_cast<std::uint8_t>(byte | 0x80) : byte);
        } while (length != 0);
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    StreamBytes& Raw(std::initializer_list<std::uint8_t> raw) {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    /// Remembers the current offset: where the reader should stop.
    StreamBytes& Mark() {
        mark = bytes.size();
        return *this;
    }

    /// The header record with root id `root`.
    StreamBytes& Header(std::int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
    StreamBytes& Library(std::int32_t id, std::string_view name) { return U8(12).I32(id).Str(name); }
    StreamBytes& End() { return U8(11); }
    StreamBytes& Reference(std::int32_t id) { return U8(9).I32(id); }
    StreamBytes& String(std::int32_t id, std::string_view text) { return U8(6).I32(id).Str(text); }
    /// A system class record with one member of type `code` (extra info
    /// written by the caller after it when the type needs some).
    StreamBytes& SystemClass1(std::int32_t id, std::string_view name, std::string_view member,
                              std::uint8_t code) {
        return U8(4).I32(id).Str(name).I32(1).Str(member).U8(code);
    }

    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> mark;
};

/// The bytes of a file under tests/data.
inline std::vector<std::uint8_t> ReadTestFile(const std::string& relative) {
    std::ifstream file(std::string(WOMPY_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// Whether golden files should be rewritten instead of compared
/// (WOMPY_UPDATE_GOLDEN=1 in the environment).
inline bool UpdatingGolden() {
    const char* flag = std::getenv("WOMPY_UPDATE_GOLDEN");
    return flag != nullptr && std::string_view(flag) == "1";
}

/// Where two byte strings first differ, for a failure message: "" when they are equal.
inline std::string FirstDifference(const std::vector<std::uint8_t>& ours, const std::vector<std::uint8_t>& theirs) {
    std::size_t at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
    if (at == ours.size() && at == theirs.size()) return "";
    auto byte = [](const std::vector<std::uint8_t>& bytes, std::size_t i) {
        return i < bytes.size() ? std::to_string(bytes[i]) : std::string("the end");
    };
    return "first difference at byte " + std::to_string(at) + " of " + std::to_string(ours.size()) + " and " +
           std::to_string(theirs.size()) + ": " + byte(ours, at) + " where the runtime has " + byte(theirs, at);
}

inline void WriteTestFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(std::string(WOMPY_TEST_DATA_DIR) + "/" + relative, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace nrbf_test
