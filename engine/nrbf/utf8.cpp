#include "engine/nrbf/utf8.h"

#include <cstdint>
#include <cstring>

namespace engine::nrbf {
namespace {

// Length of the well-formed sequence at the start of `p`, or 0 when it is not one.
std::size_t SequenceLength(const unsigned char* p, const unsigned char* end) {
    unsigned char lead = *p;
    if (lead < 0x80) return 1;
    int extra = 0;
    std::uint32_t point = 0;
    std::uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        point = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        point = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        point = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (end - p <= extra) return 0;
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        point = (point << 6) | (p[i] & 0x3F);
    }
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return static_cast<std::size_t>(extra) + 1;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // Almost every string in a save is ASCII: eight bytes at a time until
    // one has its top bit set.
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    if (end - p >= 8) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & HIGH_BITS) != 0) break;
            p += 8;
        }
        if (end - p < 8) {
            // The last few bytes, as the tail of one more (overlapping) word.
            std::uint64_t word;
            std::memcpy(&word, end - 8, sizeof word);
            if ((word & HIGH_BITS) == 0) return true;
        }
    }
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = SequenceLength(p, end);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

std::string RepairUtf8(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        std::size_t length = SequenceLength(p, end);
        if (length == 0) {
            repaired += "\xEF\xBF\xBD";
            ++p;
            continue;
        }
        repaired.append(reinterpret_cast<const char*>(p), length);
        p += length;
    }
    return repaired;
}

}  // namespace engine::nrbf
