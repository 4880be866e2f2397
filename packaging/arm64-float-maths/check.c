/* Prints one fingerprint per float maths function over a fixed stream of arguments, from every
   range of floats; build-arm64.sh runs it on both processors and wants the same lines. A
   difference here shows at once what a replay would show only minutes into play. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static uint32_t state = 2463534242u;

static float next_float(void) {
    for (;;) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        /* Half from the whole range of bits, half from the ranges play uses (about -10 to 10). */
        float f;
        if (state & 1u) {
            memcpy(&f, &state, 4);
        } else {
            f = (float)(int32_t)state / (float)(1 << 27);
        }
        if (isfinite(f)) return f;
    }
}

static uint64_t mix(uint64_t h, float r) {
    uint32_t bits;
    memcpy(&bits, &r, 4);
    return (h ^ bits) * 1099511628211ull;
}

int main(void) {
    static const char* const names[] = {"sinf", "cosf", "tanf", "asinf", "acosf", "atanf",
                                        "atan2f", "expf", "logf", "powf", "sqrtf"};
    for (int fn = 0; fn < (int)(sizeof names / sizeof names[0]); ++fn) {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < 1000000; ++i) {
            const float x = next_float(), y = next_float();
            float r;
            switch (fn) {
                case 0: r = sinf(x); break;
                case 1: r = cosf(x); break;
                case 2: r = tanf(x); break;
                case 3: r = asinf(fmodf(x, 1.0f)); break;
                case 4: r = acosf(fmodf(x, 1.0f)); break;
                case 5: r = atanf(x); break;
                case 6: r = atan2f(x, y); break;
                case 7: r = expf(fmodf(x, 80.0f)); break;
                case 8: r = logf(fabsf(x)); break;
                case 9: r = powf(fabsf(fmodf(x, 16.0f)), fmodf(y, 8.0f)); break;
                default: r = sqrtf(fabsf(x)); break;
            }
            h = mix(h, r);
        }
        printf("%s %016llx\n", names[fn], (unsigned long long)h);
    }
    return 0;
}
