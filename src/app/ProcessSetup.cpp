/*
 * Changes one signal's handling and one allocator threshold, both process-wide.
 */
#include "app/ProcessSetup.h"

#include <csignal>
#include <malloc.h>

void prepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}
