/*
 * Adjusts glibc's allocator; with other C libraries both functions do nothing.
 */
#include "core/heaptrim.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void CHeapTrim::LimitArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void CHeapTrim::Release()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
