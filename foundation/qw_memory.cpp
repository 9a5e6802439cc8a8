/*
 * Keeps the process-wide out-of-memory handler, where nullptr restores DefaultHandler.
 * HandleOutOfMemory runs the handler and then exits with status -1.
 */
#include "foundation/qw_memory.h"

#include <cstdio>
#include <cstdlib>

namespace {
void DefaultHandler() {
    std::fputs("Out of Memory!\n", stdout);
    std::fflush(stdout);
}
QW_OutOfMemoryHandler g_handler = &DefaultHandler;
}  // namespace

QW_OutOfMemoryHandler QW_SetOutOfMemoryHandler(QW_OutOfMemoryHandler handler) {
    QW_OutOfMemoryHandler previous = g_handler;
    g_handler = handler ? handler : &DefaultHandler;
    return previous;
}

void HandleOutOfMemory() {
    g_handler();
    std::exit(-1);
}
