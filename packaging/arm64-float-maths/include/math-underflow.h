/* The library raises the underflow flag for tiny results; the game never reads the flags, and the
   value returned is the same without it. */
#include <float.h>
#define math_check_force_underflow(x) ((void)0)
#define math_check_force_underflow_nonneg(x) ((void)0)
