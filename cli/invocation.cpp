/*
 * Holds the single process-wide CliInvocation, created on first call.
 */
#include "cli/invocation.h"

CliInvocation& GetCliInvocation() {
    static CliInvocation invocation;
    return invocation;
}
