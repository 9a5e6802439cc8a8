// Decoding and encoding a large agent reply: 16,800 error records, each
// about the size of an event-log entry, in one stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/qw_error.h"
#include "manage/qw_register.h"
#include "platform/persist.h"

namespace {

// Decode checks each pass against this count, so a stream that yields fewer or more records is
// reported rather than timed as a success.
constexpr int kRecords = 16800;

std::vector<std::unique_ptr<QW_ERROR>> MakeRecords() {
    std::vector<std::unique_ptr<QW_ERROR>> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        records.push_back(std::make_unique<QW_ERROR>("SP A", "QW_EventLog::Entry",
                                                     "Soft SCSI bus error on bus 2 enclosure 0 disk 3", 0x801, i,
                                                     0x10000 + i, 7));
    }
    return records;
}

// The records are encoded once, header first and then each object in order; the vector that owns
// them is freed on return, leaving only the bytes.
std::vector<uint8_t> MakeReply() {
    auto records = MakeRecords();
    platform::OutStream out;
    out.WriteHeader();
    for (const auto& r : records) out.PutObject(r.get());
    return out.Take();
}

class MemorySource : public platform::ByteSource {
public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Hands out at most what remains: with 100 bytes and pos_ at 90, a request for 64 gets 10, and
    // every later call gets 0.
    size_t Read(uint8_t* buf, size_t n) override {
        size_t k = std::min(n, bytes_.size() - pos_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), k, buf);
        pos_ += k;
        return k;
    }

private:
    // A reference, so the vector must outlive the source; in the benchmark the reply lives across
    // the whole loop.
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

void Decode(benchmark::State& state, platform::InStream& in) {
    in.ReadHeader();
    int n = 0;
    while (auto e = in.GetObjectAs<QW_ERROR>()) ++n;
    if (n != kRecords) state.SkipWithError("records lost");
}

void BM_DecodeReplyFromBuffer(benchmark::State& state) {
    QW_RegisterAllClasses();
    std::vector<uint8_t> reply = MakeReply();
    // The reply is built before the loop, so only decoding is timed; a fresh InStream each pass
    // starts again at the header.
    for (auto _ : state) {
        platform::InStream in(reply);
        Decode(state, in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
    state.counters["records"] = kRecords;
    state.counters["bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_DecodeReplyFromBuffer)->Unit(benchmark::kMillisecond);

void BM_DecodeReplyFromSource(benchmark::State& state) {
    QW_RegisterAllClasses();
    std::vector<uint8_t> reply = MakeReply();
    for (auto _ : state) {
        // A new source each pass resets pos_ to 0.
        MemorySource source(reply);
        platform::InStream in(source);
        Decode(state, in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_DecodeReplyFromSource)->Unit(benchmark::kMillisecond);

// One writer for every iteration, as a client keeps its buffer: the figure
// is the encoder's, not the cost of fresh pages.
void BM_EncodeReply(benchmark::State& state) {
    auto records = MakeRecords();
    size_t bytes = 0;
    platform::OutStream out;
    for (auto _ : state) {
        // Clear comes before WriteHeader so every pass encodes into an empty buffer; bytes keeps
        // the last pass's size for the throughput figure.
        out.Clear();
        out.WriteHeader();
        for (const auto& r : records) out.PutObject(r.get());
        bytes = out.Bytes().size();
        benchmark::DoNotOptimize(out.Bytes().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_EncodeReply)->Unit(benchmark::kMillisecond);

}  // namespace
