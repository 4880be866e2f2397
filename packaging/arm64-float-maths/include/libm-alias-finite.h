/* The library's extra exported names for a function; the game needs only the public one. */
#define libm_alias_finite(from, to)
