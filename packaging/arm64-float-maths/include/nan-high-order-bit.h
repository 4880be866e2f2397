/* ARM, like x86, marks a quiet NaN with the high bit of the mantissa. */
#define HIGH_ORDER_BIT_IS_SET_FOR_SNAN 0
