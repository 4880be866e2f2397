/* The public names of the float maths functions built from the C library's sources, with the
   domain errors its own wrappers report. */
#include <errno.h>
#include <math.h>

#include "math_private.h"

float acosf(float x) {
    if (isgreater(fabsf(x), 1.0f)) errno = EDOM;
    return __ieee754_acosf(x);
}

float asinf(float x) {
    if (isgreater(fabsf(x), 1.0f)) errno = EDOM;
    return __ieee754_asinf(x);
}

float atan2f(float y, float x) { return __ieee754_atan2f(y, x); }

float atanf(float x) { return __atanf(x); }

float tanf(float x) { return __tanf(x); }
