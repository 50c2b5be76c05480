/* Process-wide handle counter. Every copy of the device SDK links this one small library, so
 * handles stay unique across all loaded copies. */
#include <stdatomic.h>

__attribute__((visibility("default"))) int norv_next_handle(void)
{
    static atomic_int counter = 0;
    int h;
    do
        h = atomic_fetch_add(&counter, 1) + 1;
    while (h <= 0); /* 0 means failure; never hand out negative handles after a wrap */
    return h;
}
