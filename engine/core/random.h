#pragma once
// Seeded random streams. Game logic and visuals draw from separate streams so
// that a purely cosmetic change never shifts what a replay sees.

#include <cstdint>

namespace engine {

/// A deterministic stream (xoshiro128**), identical on every platform.
class RandomStream {
public:
    explicit RandomStream(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextUInt();
    /// Uniform float in [0, 1).
    float Value();
    /// Uniform float in [min, max].
    float Range(float min, float max);
    /// Uniform integer in [min, maxExclusive); returns min when the range is empty.
    int Range(int min, int maxExclusive);

private:
    uint32_t s[4]{};
};

}  // namespace engine
