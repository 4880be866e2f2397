#pragma once

// The C library's own allocator entry points, for a bench that replaces the
// malloc family in its executable (every shared library then resolves to the
// replacement) and forwards to these.

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}
