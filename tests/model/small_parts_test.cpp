// Cabinet state, component list and PCMCIA card.
#include <gtest/gtest.h>

#include "manage/qw_register.h"
#include "model/qw_cabinet_state.h"
#include "model/qw_component_list.h"
#include "model/qw_pcmcia.h"
#include "support/byte_writer.h"
#include "support/model_builder.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::RecordingObserver;
using testsupport::TraceCapture;

// Registers every class before each test, so that the stream reads below, which create objects by
// class id, find each class.
class SmallPartsTest : public ::testing::Test {
protected:
    void SetUp() override { QW_RegisterAllClasses(); }
};

// ---- Cabinet state ---------------------------------------------------------

TEST_F(SmallPartsTest, CabinetStateDefaultsAndMerge) {
    // A default cabinet state is expected to count as faulted and not yet received, while one
    // built from 8 alone is an unfaulted rackmount enclosure named "Enclosure 1".
    QW_CabinetState unknown;
    EXPECT_EQ(unknown.IsFaulted(), 1);
    EXPECT_EQ(unknown.GetConnectionState(), QW_CabinetState::kNotReceived);
    QW_CabinetState enclosure(8);
    EXPECT_EQ(enclosure.IsFaulted(), 0);
    EXPECT_EQ(enclosure.IsRackmount(), 1);
    EXPECT_EQ(enclosure.GetEnclosureName(), "Enclosure 1");

    QW_CabinetState known(8, 0, 1, "F123", QW_CabinetState::kPresent);
    RecordingObserver observer;
    known.RegisterObserver(&observer);
    // Assignment is the merge: it returns 0 for an identical value and leaves observers alone, and
    // returns 1 when a field differs, here only the serial number, notifying the observer once.
    EXPECT_EQ(known = QW_CabinetState(8, 0, 1, "F123", QW_CabinetState::kPresent), 0);
    EXPECT_EQ(known = QW_CabinetState(8, 0, 1, "F124", QW_CabinetState::kPresent), 1);
    EXPECT_EQ(known.GetSerialNumber(), "F124");
    EXPECT_EQ(observer.Count(), 1);
    known.DeregisterObserver(&observer);
}

TEST_F(SmallPartsTest, CabinetStateOnTheWire) {
    ByteWriter golden;
    // A golden record with class id 0x12, the object part and five fields, the last one the
    // connection state; its stored 2 must read as kDegraded, and writing the object back must give
    // the same bytes.
    golden.Header().Begin(0x12).ObjectPart(3100000000u).U32(7).U32(0).U32(1).Str("F9912345678").U32(2).End();
    auto state = testsupport::ReadStream<QW_CabinetState>(golden.Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetConnectionState(), QW_CabinetState::kDegraded);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    ByteWriter odd;
    // An out-of-range record: the connection value 7 is converted to 5 and traced with both
    // numbers, and the state still reads back as faulted.
    odd.Header().Begin(0x12).ObjectPart(0).U32(7).U32(3).U32(1).Str("").U32(7).End();
    TraceCapture trace;
    state = testsupport::ReadStream<QW_CabinetState>(odd.Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->IsFaulted(), 1);
    EXPECT_EQ(state->GetConnectionState(), 5);
    EXPECT_TRUE(trace.Contains("QW_CabinetState::_connectionStateConvert:7 5"));
}

// ---- Component list --------------------------------------------------------

QW_ComponentList List(int type, std::initializer_list<int> numbers) {
    // Built as a restore would: numbers as sent, duplicates included.
    ByteWriter w;
    // Lists are built through a restore because AddComponentNumber keeps no duplicate, while the
    // stream keeps the numbers exactly as sent; a failed read gives an empty default list.
    w.Header().Begin(0x22).ObjectPart(1000).U32(static_cast<uint32_t>(type)).U32(static_cast<uint32_t>(numbers.size()));
    for (int n : numbers) w.U32(static_cast<uint32_t>(n));
    w.End();
    auto list = testsupport::ReadStream<QW_ComponentList>(w.Bytes());
    return list ? *list : QW_ComponentList();
}

// One comparison: the known list, the polled list and the expected merge result, which is also the
// expected observer count.
struct ListCase {
    std::initializer_list<int> known;
    std::initializer_list<int> polled;
    int changed;
};

// UpdateComponentList compares as multisets: order is ignored but counts matter, so {1,1,2} equals
// {1,2,1}, while {1,1} and {1,2} differ in either direction. A change replaces the known list and
// notifies each observer once.
TEST_F(SmallPartsTest, ComponentListsCompareAsMultisets) {
    const ListCase cases[] = {
        {{1, 2, 3}, {3, 2, 1}, 0},
        {{1, 2, 3}, {1, 2}, 1},
        {{1, 1}, {1, 2}, 1},  // each of {1, 1} occurs in {1, 2}, but the lists differ
        {{1, 2}, {1, 1}, 1},
        {{1, 1, 2}, {1, 2, 1}, 0},
        {{}, {}, 0},
    };
    for (const ListCase& c : cases) {
        QW_ComponentList known = List(1, c.known);
        QW_ComponentList polled = List(1, c.polled);
        RecordingObserver observer;
        known.RegisterObserver(&observer);
        EXPECT_EQ(known.UpdateComponentList(polled), c.changed);
        EXPECT_EQ(observer.Count(), c.changed);
        if (c.changed == 1) {
            // On a change the known list takes the polled size, e.g. {1,2,3} merged with {1,2}
            // ends with two components.
            EXPECT_EQ(known.GetNumberComponents(), polled.GetNumberComponents());
        }
        known.DeregisterObserver(&observer);
    }
}

TEST_F(SmallPartsTest, ComponentListObserversSeeTheNewList) {
    QW_ComponentList known = List(1, {1, 2, 3});
    int seen = -1;
    // The observer reads the list while being notified, so seeing 2 shows the new contents are in
    // place before observers are called.
    RecordingObserver observer([&](QW_Object* o) { seen = static_cast<QW_ComponentList*>(o)->GetNumberComponents(); });
    known.RegisterObserver(&observer);
    QW_ComponentList polled = List(1, {1, 2});
    polled.SetTimeStamp(platform::Time(5000));
    EXPECT_EQ(known.UpdateComponentList(polled), 1);
    EXPECT_EQ(seen, 2);
    // The known list takes the polled stamp 5000; ChangedSince is true for 4999 and false for
    // 5000, so it tests for strictly later.
    EXPECT_EQ(known.ChangedSince(platform::Time(4999)), 1);
    EXPECT_EQ(known.ChangedSince(platform::Time(5000)), 0);
    known.DeregisterObserver(&observer);
}

TEST_F(SmallPartsTest, ComponentListTypes) {
    TraceCapture trace;
    // A list of type 0 adopts the polled type with no trace; a type 1 list merged with type 2
    // still reports a change but traces the unequal types, and restoring type 3 yields type 0 with
    // a conversion trace.
    QW_ComponentList none(0);
    EXPECT_EQ(none.UpdateComponentList(List(1, {})), 1);
    EXPECT_EQ(none.GetComponentType(), 1);
    EXPECT_EQ(trace.Count(), 0u);
    QW_ComponentList luns = List(1, {4});
    EXPECT_EQ(luns.UpdateComponentList(List(2, {4})), 1);
    EXPECT_TRUE(trace.Contains("QW_ComponentList::UpdateComponentList: Unequal types 1, 2"));
    EXPECT_EQ(List(3, {}).GetComponentType(), 0);
    EXPECT_TRUE(trace.Contains("QW_ComponentList::_convertToComponetType: 3 3"));
}

TEST_F(SmallPartsTest, ComponentListEditing) {
    QW_ComponentList list(1);
    platform::Time stamp = list.GetTimeStamp();
    // Add returns the resulting count: adding 5 twice leaves one entry, adding 0 makes two. Remove
    // returns 1 whether or not 5 was still there, and none of these edits moves the timestamp.
    EXPECT_EQ(list.AddComponentNumber(5), 1);
    EXPECT_EQ(list.AddComponentNumber(5), 1);
    EXPECT_EQ(list.AddComponentNumber(0), 2);
    EXPECT_EQ(list.ContainsComponentNumber(0), 1);
    EXPECT_EQ(list.RemoveComponentNumber(5), 1);
    EXPECT_EQ(list.RemoveComponentNumber(5), 1);
    EXPECT_EQ(list.GetTimeStamp(), stamp);
    TraceCapture trace;
    // With one entry left, index 1 is out of range: the error names the method, carries the index
    // as its second debug value, and the trace shows index and count.
    try {
        list.GetComponentNumberAt(1);
        FAIL();
    } catch (const QW_ERROR& e) {
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_ComponentList::GetComponentNumberAt");
        EXPECT_EQ(e.GetDebugValue2(), 1u);
    }
    EXPECT_TRUE(trace.Contains("QW_ComponentList::GetComponentNumberAt: 1 1"));

    ByteWriter golden;
    // A three-entry list with a repeated 7 must round-trip byte for byte, so duplicates read from
    // a stream are kept on writing.
    golden.Header().Begin(0x22).ObjectPart(3100000000u).U32(1).U32(3).U32(0).U32(7).U32(7).End();
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));
}

// ---- PCMCIA card -----------------------------------------------------------

TEST_F(SmallPartsTest, PCMCIADeviceStateTable) {
    // Each case feeds CRU, card and battery values to the static mapping; CRU 0 and 12 are
    // rejected with different trace texts naming all three inputs and give 0, every other case
    // must map without any trace.
    struct Case {
        int cru, card, battery, expected;
        const char* trace;
    };
    const Case cases[] = {
        {2, 1, 1, QW_Device::kStatePresent, nullptr},   {2, 1, 2, QW_Device::kStateFaulted, nullptr},
        {11, 1, 1, QW_Device::kStatePresent, nullptr},  {3, 2, 3, QW_Device::kStateEmpty, nullptr},
        {1, 1, 1, QW_Device::kStateFaulted, nullptr},   {9, 1, 1, QW_Device::kStateFaulted, nullptr},
        {0, 1, 1, 0, "QW_PCMCIA::_mapDeviceState invalid enum:0 1 1"},
        {12, 1, 1, 0, "QW_PCMCIA::_mapDeviceState enum range err:12 1 1"},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        EXPECT_EQ(QW_PCMCIA::_mapDeviceState(c.cru, c.card, c.battery), c.expected) << c.cru;
        if (c.trace) {
            EXPECT_TRUE(trace.Contains(c.trace));
        } else {
            EXPECT_EQ(trace.Count(), 0u);
        }
    }
}

TEST_F(SmallPartsTest, PCMCIAMergeNotifiesStateAndCard) {
    // The card takes its bank and a state with two text fields; only the second text differs in
    // the polled card, which is enough for the merge to report a change.
    QW_MemoryBank bank(QW_BankState::kPcmcia, 16, 16, 0, 1);
    QW_PCMCIA card(6, 1, bank, QW_PCMCIAState(2, 0, 0, 0, 0, 1, 1, "one", "two"));
    EXPECT_EQ(card.GetState(), QW_Device::kStatePresent);
    EXPECT_EQ(card.GetDeviceName(), "PCMCIA Card");
    RecordingObserver cardObserver, stateObserver;
    card.RegisterObserver(&cardObserver);
    // GetPCMCIAState returns a const reference, so the cast is needed to register an observer on
    // the embedded state itself.
    const_cast<QW_PCMCIAState&>(card.GetPCMCIAState()).RegisterObserver(&stateObserver);
    QW_PCMCIA polled(6, 1, bank, QW_PCMCIAState(2, 0, 0, 0, 0, 1, 1, "one", "TWO"));
    // The merge notifies the card's observer and the embedded state's observer once each;
    // repeating it with the same card returns 0.
    EXPECT_EQ(card = polled, 1);
    EXPECT_EQ(card.GetText2(), "TWO");
    EXPECT_EQ(cardObserver.Count(), 1);
    EXPECT_EQ(stateObserver.Count(), 1);
    EXPECT_EQ(card = polled, 0);
    // Changing only the state through UpdatePCMCIAState returns 1 but leaves the card's observer
    // at one notification.
    EXPECT_EQ(card.UpdatePCMCIAState(QW_PCMCIAState(2, 5, 0, 0, 0, 1, 1, "one", "TWO")), 1);
    EXPECT_EQ(cardObserver.Count(), 1);
    card.DeregisterObserver(&cardObserver);
    const_cast<QW_PCMCIAState&>(card.GetPCMCIAState()).DeregisterObserver(&stateObserver);
}

TEST_F(SmallPartsTest, PCMCIAOnTheWire) {
    ByteWriter golden;
    // Nested golden record: the card's own fields, then an embedded memory bank holding its bank
    // state, then the card state with two strings; each Begin is closed by its End, the last one
    // closing the card.
    golden.Header().Begin(0x2b).ObjectPart(3100000000u).U32(8).U32(6).U32(1).U32(3);
    golden.Begin(0x1a).ObjectPart(3100000000u);
    golden.Begin(0x21).ObjectPart(3100000000u).U32(5).Str("PCMCIA Bank").U32(16).U32(4).U32(0).U32(1).End();
    golden.End();
    golden.Begin(0x2c).ObjectPart(3100000000u).U32(2).U32(0xfffffff0u).U32(1).U32(0).U32(1).U32(1).U32(1);
    golden.Str("t1").Str("").End();
    golden.End();
    auto card = testsupport::ReadStream<QW_PCMCIA>(golden.Bytes());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetBankType(), QW_BankState::kPcmcia);
    EXPECT_EQ(card->GetFreeSize(), 4);
    // The status travels as an unsigned 32-bit word and reads back as the same bits in an int.
    EXPECT_EQ(card->GetStatusValue(), static_cast<int>(0xfffffff0u));
    EXPECT_EQ(card->GetText1(), "t1");
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    ByteWriter odd;
    // Each out-of-range field of the state, CRU 12, flag 2, card 5 and battery 4, is read as 0 and
    // traced with its raw value.
    odd.Header().Begin(0x2c).ObjectPart(0).U32(12).U32(0).U32(2).U32(0).U32(0).U32(5).U32(4).Str("").Str("").End();
    TraceCapture trace;
    auto state = testsupport::ReadStream<QW_PCMCIAState>(odd.Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetCRUState(), 0);
    EXPECT_EQ(state->GetFlag1(), 0);
    EXPECT_EQ(state->GetCardState(), 0);
    EXPECT_EQ(state->GetBatteryState(), 0);
    EXPECT_TRUE(trace.Contains("QW_PCMCIAState::CRUStateConvert: 12"));
    EXPECT_TRUE(trace.Contains("QW_PCMCIAState::BooleanConvert: 2"));
    EXPECT_TRUE(trace.Contains("QW_PCMCIAState::CardStateConvert: 5"));
    EXPECT_TRUE(trace.Contains("QW_PCMCIAState::BatteryStateConvert: 4"));
}

}  // namespace
