// The benchmark program's main. The allocator's thresholds are fixed before
// anything runs: by default glibc serves a block above 128 KiB (a log's
// pointer table at a few thousand entries, a large reply) with its own
// mmap and returns freed memory at the top of the heap to the system, and
// moves both thresholds as the program frees such blocks. A figure then
// depends on where the thresholds happen to stand: every iteration pays for
// fresh pages at one size and not at the next, or in one run and not in
// the next. With both fixed high, every iteration reuses the heap the
// first one grew.
//
// What remains of the spread from one run to the next is the processor the
// run lands on: on a shared virtual machine some CPUs run the same binary
// much slower than others. Figures to compare come from runs pinned to one
// CPU (taskset -c N qrvx_bench ...).
#include <benchmark/benchmark.h>

#include "platform/os.h"

int main(int argc, char** argv) {
    // The same settings the programs start with, so the figures are theirs.
    platform::TuneHeapForShortLivedProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
