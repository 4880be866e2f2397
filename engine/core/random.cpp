/*
 * Expands a 64-bit seed into four 32-bit state words and steps them once per draw, so a value
 * depends only on the seed and on how many draws came before it. The float and integer helpers all
 * take their bits from NextUInt, and a bounded integer may use up more than one draw.
 */
#include "engine/core/random.h"

namespace engine {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void RandomStream::Seed(uint64_t seed) {
    uint64_t x = seed;
    uint64_t a = SplitMix(x), b = SplitMix(x);
    s[0] = static_cast<uint32_t>(a);
    s[1] = static_cast<uint32_t>(a >> 32);
    s[2] = static_cast<uint32_t>(b);
    s[3] = static_cast<uint32_t>(b >> 32);
    // An all-zero state maps to itself under these shifts and xors, so the stream would return 0
    // for ever.
    if ((s[0] | s[1] | s[2] | s[3]) == 0) s[0] = 1;
}

uint32_t RandomStream::NextUInt() {
    uint32_t result = Rotl(s[1] * 5, 7) * 9;
    uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 11);
    return result;
}

float RandomStream::Value() { return static_cast<float>(NextUInt() >> 8) * (1.0f / 16777216.0f); }

float RandomStream::Range(float min, float max) {
    // Dividing by 2^24 - 1 rather than 2^24 lets the top draw, 16777215, reach max.
    float v = static_cast<float>(NextUInt() >> 8) * (1.0f / 16777215.0f);
    return min + (max - min) * v;
}

int RandomStream::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    uint32_t span = static_cast<uint32_t>(maxExclusive - min);
    // Rejection keeps the draw unbiased for spans that do not divide 2^32.
    uint32_t limit = UINT32_MAX - UINT32_MAX % span;
    // For a span of 10 the limit is 4294967290, so the six draws from there up are thrown away.
    uint32_t r;
    do r = NextUInt();
    while (r >= limit);
    return min + static_cast<int>(r % span);
}

}  // namespace engine
