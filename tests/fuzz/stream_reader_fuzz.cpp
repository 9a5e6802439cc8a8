// Feeds arbitrary bytes to the stream reader as an agent's reply: header,
// then records restored through the class registry with every class of the
// libraries registered. Each restored object is saved and read back: the
// second save must equal the first (restore and save agree on the layout).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "foundation/qw_trace.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "platform/persist.h"

namespace {

class DropTrace : public QW_TraceSink {
public:
    void Write(const std::string&) override {}
};

// A source that hands out the bytes a few at a time, as a socket would.
class ChunkSource : public platform::ByteSource {
public:
    ChunkSource(std::span<const uint8_t> data, size_t step) : data_(data), step_(step) {}
    size_t Read(uint8_t* buf, size_t n) override {
        size_t k = std::min({n, step_, data_.size() - pos_});
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), k, buf);
        pos_ += k;
        return k;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    size_t step_;
};

std::vector<uint8_t> Save(const platform::Persistent& object) {
    platform::OutStream out;
    out.PutObject(&object);
    return out.Take();
}

void CheckSavedFormIsStable(const platform::Persistent& object) {
    std::vector<uint8_t> first = Save(object);
    platform::InStream in(first);
    std::unique_ptr<platform::Persistent> again;
    try {
        again = in.GetOwnedObject();
    } catch (...) {
        std::fprintf(stderr, "class 0x%x: its own saved form does not restore\n", object.isA());
        std::abort();
    }
    if (!again || !in.good() || in.Remaining() != 0) {
        std::fprintf(stderr, "class 0x%x: its own saved form does not restore\n", object.isA());
        std::abort();
    }
    if (Save(*again) != first) {
        std::fprintf(stderr, "class 0x%x: save after restore differs from the first save\n", object.isA());
        std::abort();
    }
}

void ReadAll(platform::InStream& in, bool checkStable) {
    try {
        in.ReadHeader();
        while (in.good()) {
            std::unique_ptr<platform::Persistent> object = in.GetOwnedObject();
            if (object && checkStable) CheckSavedFormIsStable(*object);
            if (!object && in.Remaining() == 0) break;
        }
    } catch (const platform::StreamError&) {
    } catch (const QW_ERROR&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DropTrace* sink = [] {
        auto* s = new DropTrace;
        QW_SetTraceSink(s);
        QW_RegisterAllClasses();
        // Requests take the sending side's revision and host from the manager.
        new QW_RAIDXX;
        return s;
    }();
    (void)sink;

    std::span<const uint8_t> bytes(data, size);
    {
        platform::InStream in(bytes);
        ReadAll(in, true);
    }
    {
        // The same bytes through the source-backed reader, in small pieces.
        ChunkSource source(bytes, size > 0 ? 1 + data[size - 1] % 16 : 1);
        platform::InStream in(source);
        ReadAll(in, false);
    }
    return 0;
}
