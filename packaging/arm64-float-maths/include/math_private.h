/* What the C library's float maths sources use of its internal header: reading and writing a
   float's bits, the names they call one another by, and hidden visibility so that nothing but
   the public names in wrap.c leaves the object. */
#ifndef WOMPY_FLOAT_MATHS_PRIVATE_H
#define WOMPY_FLOAT_MATHS_PRIVATE_H

#include <errno.h>
#include <stdint.h>
#include <string.h>

#define attribute_hidden __attribute__((visibility("hidden")))

#define GET_FLOAT_WORD(i, d)                      \
    do {                                          \
        float wompy_float_ = (d);                 \
        uint32_t wompy_word_;                     \
        memcpy(&wompy_word_, &wompy_float_, 4);   \
        (i) = (int32_t)wompy_word_;               \
    } while (0)

#define SET_FLOAT_WORD(d, i)                      \
    do {                                          \
        uint32_t wompy_word_ = (uint32_t)(i);     \
        float wompy_float_;                       \
        memcpy(&wompy_float_, &wompy_word_, 4);   \
        (d) = wompy_float_;                       \
    } while (0)

#define __set_errno(e) (errno = (e))

float __ieee754_acosf(float) attribute_hidden;
float __ieee754_asinf(float) attribute_hidden;
float __ieee754_atan2f(float, float) attribute_hidden;
float __atanf(float) attribute_hidden;
float __tanf(float) attribute_hidden;
float __kernel_tanf(float, float, int) attribute_hidden;

#endif
