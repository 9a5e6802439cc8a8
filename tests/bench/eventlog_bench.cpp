// Restoring an SP's whole event log as a poll reply brings it (16,800
// entries at most) and merging it into the log the model already holds,
// which has all but the newest 1% of them. The cost per entry must stay
// flat as the log grows. Building and destroying the model's log happen
// outside the timed part: they are not the merge.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manage/qw_register.h"
#include "model/qw_event_log.h"
#include "platform/persist.h"
#include "support/byte_writer.h"

namespace {

constexpr uint32_t kFirstTime = 3000000000u;

// The sender's whole log: n entries from kFirstTime + shift on, one a minute.
std::vector<uint8_t> PolledLog(size_t n, uint32_t shift) {
    testsupport::ByteWriter w;
    w.Header().Begin(0x2d).ObjectPart(kFirstTime).U32(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const uint32_t minute = shift + static_cast<uint32_t>(i);
        w.Begin(0x13).ObjectPart(kFirstTime).U32(1).U32(kFirstTime + 60 * minute).U32(0).U32(7).U32(4 + minute % 10);
        w.U32(0x601).U32(0).Str("Soft SCSI bus error on bus 2").U32(0).U32(0).End();
    }
    w.U32(static_cast<uint32_t>(n)).U32(1).U32(static_cast<uint32_t>(n)).End();
    return w.Bytes();
}

// The model's log: the same entries from kFirstTime on.
QW_EventLog ModelLog(size_t n) {
    std::vector<QW_EventLogEntry> entries;
    entries.reserve(n);
    for (size_t i = 0; i < n; ++i)
        entries.emplace_back(1, platform::Time(kFirstTime + 60 * static_cast<uint32_t>(i)), 0, 7,
                             static_cast<int>(4 + i % 10), 0x601, 0, "Soft SCSI bus error on bus 2", 0, 0);
    QW_EventLog log(entries, 1);
    log.SetMaxEntries(static_cast<unsigned int>(n));
    return log;
}

std::unique_ptr<QW_EventLog> Restore(const std::vector<uint8_t>& bytes) {
    platform::InStream in(bytes);
    in.ReadHeader();
    return in.GetObjectAs<QW_EventLog>();
}

// Seconds per entry of the log (shown as ns, us, ...).
benchmark::Counter PerEntry(size_t n) {
    return benchmark::Counter(static_cast<double>(n),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LogSizes(benchmark::internal::Benchmark* b) {
    for (int n : {1050, 2100, 4200, 8400, 16800}) b->Arg(n);
}

// Decoding the reply alone.
void BM_EventLogRestore(benchmark::State& state) {
    QW_RegisterAllClasses();
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> bytes = PolledLog(n, 0);
    for (auto _ : state) {
        std::unique_ptr<QW_EventLog> polled = Restore(bytes);
        if (!polled || polled->GetNumberOfEntries() != n) {
            state.SkipWithError("restore went wrong");
            break;
        }
        benchmark::DoNotOptimize(polled.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["per_entry"] = PerEntry(n);
}
BENCHMARK(BM_EventLogRestore)->Apply(LogSizes)->Unit(benchmark::kMillisecond);

// Restore and merge, as one poll of one SP does.
void BM_EventLogRestoreAndMerge(benchmark::State& state) {
    QW_RegisterAllClasses();
    const size_t n = static_cast<size_t>(state.range(0));
    const uint32_t shift = static_cast<uint32_t>(n / 100);
    const std::vector<uint8_t> bytes = PolledLog(n, shift);
    const QW_EventLog model = ModelLog(n);
    std::optional<QW_EventLog> log;
    for (auto _ : state) {
        state.PauseTiming();
        log.reset();
        log.emplace(model);
        state.ResumeTiming();
        std::unique_ptr<QW_EventLog> polled = Restore(bytes);
        if (!polled || log->UpdateEventLog(*polled) != 1 || log->GetNumberOfEntries() != n || !log->WasExtended()) {
            state.SkipWithError("merge went wrong");
            break;
        }
        benchmark::DoNotOptimize(log->GetNumberOfEntries());
    }
    state.SetComplexityN(static_cast<int64_t>(n));
    state.counters["per_entry"] = PerEntry(n);
}
BENCHMARK(BM_EventLogRestoreAndMerge)->Apply(LogSizes)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The merge alone.
void BM_EventLogMerge(benchmark::State& state) {
    QW_RegisterAllClasses();
    const size_t n = static_cast<size_t>(state.range(0));
    const uint32_t shift = static_cast<uint32_t>(n / 100);
    const std::unique_ptr<QW_EventLog> polled = Restore(PolledLog(n, shift));
    const QW_EventLog model = ModelLog(n);
    std::optional<QW_EventLog> log;
    for (auto _ : state) {
        state.PauseTiming();
        log.reset();
        log.emplace(model);
        state.ResumeTiming();
        if (log->UpdateEventLog(*polled) != 1 || log->GetNumberOfEntries() != n || !log->WasExtended()) {
            state.SkipWithError("merge went wrong");
            break;
        }
        benchmark::DoNotOptimize(log->GetNumberOfEntries());
    }
    state.SetComplexityN(static_cast<int64_t>(n));
    state.counters["per_entry"] = PerEntry(n);
}
// The merge is a few nanoseconds per entry, the untimed copy of the model's
// log before it fifty times that: a short measured time keeps the program's
// own run short.
BENCHMARK(BM_EventLogMerge)
    ->Apply(LogSizes)
    ->Complexity(benchmark::oN)
    ->MinTime(0.05)
    ->Unit(benchmark::kMillisecond);

}  // namespace
