/*
 * Exercises the expansion descriptor, a keyed holder of four ordered item lists: 8-bit values,
 * 32-bit values, strings and owned objects. The tests check that each Add returns its own list's
 * new size. They check that a bad index or a null object item throws a QW_ERROR carrying the index
 * and list size and writes exactly one trace line. They also cover deep copies on copy and
 * assignment, and the saved layout: tag 0x4a, the key, then each list's count and items in order.
 * Leaf counts its live instances so ownership can be checked, and SetUp registers it so streams
 * can build it from its id.
 */
#include "foundation/qw_expansion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "foundation/qw_object.h"
#include "foundation/qw_revision.h"
#include "foundation/qw_register.h"
#include "support/byte_writer.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::Hex;
using testsupport::TraceCapture;

// Class id that the registry maps to Leaf; it is the Begin tag of every saved Leaf in the expected
// bytes.
constexpr uint16_t kLeafId = 0x7102;

// Smallest persistent object with one int after the QW_Object part; alive goes up in both
// constructors and down in the destructor, so a test can count the Leafs still held anywhere.
class Leaf : public QW_Object {
public:
    Leaf() { ++alive; }
    Leaf(const Leaf& o) : QW_Object(o), value(o.value) { ++alive; }
    ~Leaf() override { --alive; }
    uint16_t isA() const override { return kLeafId; }
    Leaf* newSpecies() const override { return new Leaf; }
    // Clones through the copy constructor, so value and the QW_Object part travel with the clone
    // and alive rises by one.
    Leaf* copy() const override { return new Leaf(*this); }
    static platform::Persistent* Create() { return new Leaf; }
    // Base part first, then the int; restoreGuts reads in the same order, and the expected byte
    // strings depend on it.
    void saveGuts(platform::OutStream& out) const override {
        QW_Object::saveGuts(out);
        out.PutInt(value);
    }
    void restoreGuts(platform::InStream& in) override {
        QW_Object::restoreGuts(in);
        value = in.GetInt();
    }
    int value = 0;
    static int alive;
};
int Leaf::alive = 0;

class ExpansionTest : public ::testing::Test {
protected:
    // Runs before every test so a stream can build both the descriptor (registered as 0x4a) and
    // Leaf from their ids.
    void SetUp() override {
        QW_RegisterFoundationClasses();
        platform::ClassRegistry::Register(kLeafId, "Leaf", &Leaf::Create);
    }
};

TEST_F(ExpansionTest, IsRegisteredUnderItsName) {
    EXPECT_STREQ(platform::ClassRegistry::NameOf(0x4a), "QW_ExpansionDescriptor");
}

// Each list counts separately: two 8-bit adds give 1 then 2, while the first 32-bit, string and
// object adds each give 1, a null object included. The constructor argument comes back as the
// class id.
TEST_F(ExpansionTest, ListsKeepOrderAndCountItems) {
    QW_ExpansionDescriptor d(0x45);
    EXPECT_EQ(d.GetClassID(), 0x45);
    EXPECT_EQ(d.Add8BitItem(1), 1);
    EXPECT_EQ(d.Add8BitItem(2), 2);
    EXPECT_EQ(d.Add32BitItem(-1), 1);
    EXPECT_EQ(d.AddStringItem("a"), 1);
    EXPECT_EQ(d.AddQW_ObjectItem(nullptr), 1);
    EXPECT_EQ(d.Get8BitItem(1), 2);
    EXPECT_EQ(d.Get32BitItem(0), -1);
    EXPECT_EQ(d.GetStringItem(0), "a");
}

// For a bad index the debug values are the index and that list's size: Get8BitItem(5) on three
// items gives 5 and 3, and an empty 32-bit list gives 0 and 0. A valid index that holds null
// (object item 0) reports a null dereference instead, with 0 as the first value.
TEST_F(ExpansionTest, OutOfRangeIndexesRaiseWithTrace) {
    QW_ExpansionDescriptor d(1);
    d.Add8BitItem(1);
    d.Add8BitItem(2);
    d.Add8BitItem(3);
    d.AddQW_ObjectItem(nullptr);
    struct Case {
        const char* trace;
        void (*call)(const QW_ExpansionDescriptor&);
        const char* origin;
        const char* description;
        uint32_t debug1, debug2;
    };
    std::vector<Case> cases = {
        {"QW_ExpansionDescriptor::Get8BitItem 5 3", [](const QW_ExpansionDescriptor& x) { x.Get8BitItem(5); },
         "QW_ExpansionDescriptor::Get8BitItem", "Value out of range", 5, 3},
        {"QW_ExpansionDescriptor::Get32BitItem 0 0", [](const QW_ExpansionDescriptor& x) { x.Get32BitItem(0); },
         "QW_ExpansionDescriptor::Get32BitItem", "Value out of range", 0, 0},
        {"QW_ExpansionDescriptor::GetStringItem 2 0", [](const QW_ExpansionDescriptor& x) { x.GetStringItem(2); },
         "QW_ExpansionDescriptor::GetStringItem", "Value out of range", 2, 0},
        {"QW_ExpansionDescriptor::GetQW_ObjectItem - 1 1",
         [](const QW_ExpansionDescriptor& x) { x.GetQW_ObjectItem(1); }, "QW_ExpansionDescriptor::GetQW_ObjectItem",
         "Value out of range", 1, 1},
        {"QW_ExpansionDescriptor::GetQW_ObjectItem - NULL POINTER 0",
         [](const QW_ExpansionDescriptor& x) { x.GetQW_ObjectItem(0); }, "QW_ExpansionDescriptor::GetQW_ObjectItem",
         "Attempt to dereference a null pointer", 0, 0},
    };
    // A fresh capture per case, so each expects exactly one trace line; ADD_FAILURE runs only if
    // the call returned instead of throwing.
    for (const Case& c : cases) {
        TraceCapture trace;
        try {
            c.call(d);
            ADD_FAILURE() << c.trace;
        } catch (const QW_ERROR& e) {
            EXPECT_STREQ(e.GetErrorOrigination(), c.origin);
            EXPECT_STREQ(e.GetDescription(), c.description);
            EXPECT_STREQ(e.GetApplicationAndRevision(), QW_RaidWhatString());
            EXPECT_EQ(e.GetDebugValue1(), c.debug1);
            EXPECT_EQ(e.GetDebugValue2(), c.debug2);
            EXPECT_EQ(e.IsOK(), 0);
        }
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{c.trace});
    }
}

// After the source is destroyed, both the copy and the assigned descriptor still hold their own
// Leaf with value 3. Assignment discards the target's old items: its 32-bit list drops to 0 and
// its earlier Leaf is freed. alive therefore ends at before + 2, one clone in each.
TEST_F(ExpansionTest, CopiesNeverShareTheirObjects) {
    int before = Leaf::alive;
    auto source = std::make_unique<QW_ExpansionDescriptor>(7);
    auto* leaf = new Leaf;
    leaf->value = 3;
    source->AddQW_ObjectItem(leaf);
    source->AddQW_ObjectItem(nullptr);
    QW_ExpansionDescriptor copy(*source);
    QW_ExpansionDescriptor assigned;
    assigned.Add32BitItem(1);
    assigned.AddQW_ObjectItem(new Leaf);
    assigned = *source;
    EXPECT_EQ(assigned.Get32BitCount(), 0);
    source.reset();  // deletes its own leaf only
    auto* copied = dynamic_cast<Leaf*>(copy.GetQW_ObjectItem(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, leaf);
    EXPECT_EQ(copied->value, 3);
    EXPECT_EQ(dynamic_cast<Leaf*>(assigned.GetQW_ObjectItem(0))->value, 3);
    // The null entry is copied as an entry, so the count stays 2.
    EXPECT_EQ(copy.GetQW_ObjectCount(), 2);
    EXPECT_EQ(Leaf::alive, before + 2);
}

// The saved object count is the number of non-null items (1, not 2), and the null is left out with
// one trace line. Layout: tag 0x4a, key 0x14, empty 8-bit, 32-bit and string counts, then count 1
// and the Leaf with stamp 10 and value -2.
TEST_F(ExpansionTest, NullObjectItemsAreSkippedWhenSaved) {
    QW_ExpansionDescriptor d(0x14);
    d.AddQW_ObjectItem(nullptr);
    auto* leaf = new Leaf;
    leaf->SetTimeStamp(platform::Time(10));
    leaf->value = -2;
    d.AddQW_ObjectItem(leaf);
    TraceCapture trace;
    platform::OutStream out;
    out.PutObject(&d);
    auto expected = ByteWriter()
                        .Begin(0x4a).U32(0x14).U32(0).U32(0).U32(0)
                        .U32(1).Begin(kLeafId).ObjectPart(10).I32(-2).End()
                        .End()
                        .Bytes();
    EXPECT_EQ(Hex(out.Bytes()), Hex(expected));
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_ExpansionDescriptor::saveGuts - null QW_Object in list"});
}

TEST_F(ExpansionTest, RestoreRejectsNilAndForeignObjectItems) {
    {
        // A nil where an object item is due must throw a null-dereference QW_ERROR from
        // restoreGuts, trace once and leave the stream failed.
        auto bytes = ByteWriter().Begin(0x4a).U32(1).U32(0).U32(0).U32(0).U32(1).Nil().End().Bytes();
        platform::InStream in(bytes);
        TraceCapture trace;
        try {
            in.GetOwnedObject();
            ADD_FAILURE() << "nil object item accepted";
        } catch (const QW_ERROR& e) {
            EXPECT_STREQ(e.GetErrorOrigination(), "QW_ExpansionDescriptor::restoreGuts");
            EXPECT_STREQ(e.GetDescription(), "Attempt to dereference a null pointer");
            EXPECT_EQ(e.GetDebugValue1(), 0u);
        }
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_ExpansionDescriptor::restoreGuts - null QW_Object received"});
        EXPECT_TRUE(in.fail());
    }
    {
        // A descriptor is not a QW_Object: it cannot be an object item.
        auto bytes = ByteWriter()
                         .Begin(0x4a).U32(1).U32(0).U32(0).U32(0).U32(1)
                         .Begin(0x4a).U32(2).U32(0).U32(0).U32(0).U32(0).End()
                         .End()
                         .Bytes();
        // A nested descriptor where an object item is expected makes the read give null and fail
        // the stream, without throwing.
        platform::InStream in(bytes);
        EXPECT_EQ(in.GetOwnedObject(), nullptr);
        EXPECT_TRUE(in.fail());
    }
    {
        // Item counts that the remaining bytes cannot hold.
        for (int list = 0; list < 4; ++list) {
            ByteWriter w;
            w.Begin(0x4a).U32(1);
            for (int i = 0; i < 4; ++i) w.U32(i == list ? 0x7fffffffu : 0);
            w.End();
            platform::InStream in(w.Bytes());
            EXPECT_EQ(in.GetOwnedObject(), nullptr) << list;
            EXPECT_TRUE(in.fail()) << list;
        }
    }
}

}  // namespace
