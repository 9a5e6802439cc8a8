// The DPE cabinet: which SP pair it presents, how it learns the SP model
// (assignment, merge, restore, list constructor) and the cabling check.
#include <gtest/gtest.h>

#include "support/enclosure_wire.h"
#include "model_fixture.h"
#include "support/model_builder.h"
#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "model/qw_dae_cabinets.h"
#include "sp_builders.h"
#include "support/trace_capture.h"

using modeltest::Wire;

namespace {

// No members of its own; each test here runs with the setup and teardown of modeltest::ModelTest.
class DPECabinet : public modeltest::ModelTest {};

TEST_F(DPECabinet, PresentsTheSPsOfItsType) {
    // A cabinet built from its number alone reports SP type 2, the type that later assignments and
    // merges are allowed to replace, while the devices at slots 17 and 18 are V9 SPs.
    QW_DPECabinet dpe(7);
    EXPECT_EQ(2, dpe.GetSPType());
    ASSERT_EQ(20u, dpe.GetNumberOfDevices());
    EXPECT_EQ(QW_V9SPDevice::kClassId, dpe.GetDeviceAt(17)->isA());
    EXPECT_EQ(QW_V9SPDevice::kClassId, dpe.GetDeviceAt(18)->isA());
    // Fan 1 sits at slot 19 and fan 0 at slot 10, among the 20 devices; index 1 maps to suffix 2
    // for both fans and SPs, and the SP's prefix is the cabinet number 7.
    EXPECT_EQ(dpe.GetFan(1), dpe.GetDeviceAt(19));
    EXPECT_EQ(dpe.GetFan(0), dpe.GetDeviceAt(10));
    EXPECT_EQ(2, dpe.GetFan(1)->GetSuffix());
    EXPECT_EQ(2, dpe.GetSPDPEDevice(1)->GetSuffix());
    EXPECT_EQ(7, dpe.GetSPDPEDevice(1)->GetPrefix());
    EXPECT_EQ(2u, dpe.GetNumberFans());
    EXPECT_EQ(2u, dpe.GetNumberSPs());

    QW_DPECabinet v7(7, 1);
    // Assigning onto a cabinet whose type is still 2 adopts the source's type 1, so slots 17 and
    // 18 now hold V7 SPs, which GetSPDPEDevice returns.
    dpe = v7;
    EXPECT_EQ(1, dpe.GetSPType());
    ASSERT_EQ(20u, dpe.GetNumberOfDevices());
    EXPECT_EQ(QW_V7SPDevice::kClassId, dpe.GetDeviceAt(17)->isA());
    EXPECT_EQ(dpe.GetSPDPEDevice(0), dpe.GetDeviceAt(17));
    EXPECT_EQ(dpe.GetFan(1), dpe.GetDeviceAt(19));

    testsupport::TraceCapture trace;
    QW_DPECabinet v9(7, 0);
    // Once the type is learned, assigning a type-0 cabinet keeps type 1 and its V7 SPs; the only
    // trace of the conflict is this line, with the target's type before the source's.
    dpe = v9;
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::operator=() changing SP types 1 0"));
    EXPECT_EQ(1, dpe.GetSPType());
    EXPECT_EQ(QW_V7SPDevice::kClassId, dpe.GetDeviceAt(18)->isA());

    // A default QW_ERROR lets the origination check run even if no exception arrives; index 2 is
    // one past the two SPs, valid indices being 0 and 1, and GetFan follows the same rule.
    QW_ERROR e;
    try {
        dpe.GetSPDPEDevice(2);
    } catch (const QW_ERROR& thrown) {
        e = thrown;
    }
    EXPECT_STREQ("QW_DPECabinet::GetSPDPEDevice", e.GetErrorOrigination());
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::GetSPDPEDevice: 2 2"));
    EXPECT_THROW(dpe.GetFan(2), QW_ERROR);
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::GetFan: 2 2"));
}

TEST_F(DPECabinet, ACopyPresentsItsOwnSPs) {
    QW_DPECabinet source(7, 1);
    QW_DPECabinet copy(source);
    EXPECT_EQ(1, copy.GetSPType());
    ASSERT_EQ(20u, copy.GetNumberOfDevices());
    // Distinct pointers at slot 17 show the copy builds its own devices instead of sharing the
    // source's.
    EXPECT_NE(source.GetDeviceAt(17), copy.GetDeviceAt(17));
    EXPECT_EQ(copy.GetSPDPEDevice(0), copy.GetDeviceAt(17));
    // The fan at slot 19 names the copy as its parent, so no copied device points back at the
    // source cabinet.
    EXPECT_EQ(&copy, copy.GetDeviceAt(19)->GetParent());
}

TEST_F(DPECabinet, RestoreLearnsTheSPTypeBeforeReadingTheSPs) {
    Wire w;
    modeltest::DPE(w, 1, modeltest::DPESP(1), modeltest::DPESP(2));
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    auto dpe = in.GetObjectAs<QW_DPECabinet>();
    ASSERT_TRUE(dpe);
    EXPECT_EQ(1, dpe->GetSPType());
    ASSERT_EQ(QW_V7SPDevice::kClassId, dpe->GetDeviceAt(17)->isA());
    // 5002 reads and a 128 read cache come from the DPESP(2) record, which could only land in V7
    // devices if the stored type 1 was read before the SP records.
    EXPECT_EQ(5002u, dpe->GetSPDPEDevice(1)->GetTotalReads());
    EXPECT_EQ(128u, dpe->GetSPDPEDevice(1)->GetReadCacheSizeInMB(0));
}

TEST_F(DPECabinet, AnUnknownStoredTypeLeavesTheTypeUnlearned) {
    Wire w;
    modeltest::DPE(w, 0, modeltest::DPESP(1), modeltest::DPESP(2), 7);
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    testsupport::TraceCapture trace;
    auto dpe = in.GetObjectAs<QW_DPECabinet>();
    ASSERT_TRUE(dpe);
    // The trailing 7 reaches _spTypeConvert as a stored value it does not accept; it traces it and
    // gives 2, as it does for 3, while 0 comes back unchanged.
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::_spTypeConvert() 7"));
    EXPECT_EQ(2, dpe->GetSPType());
    EXPECT_EQ(2, QW_DPECabinet::_spTypeConvert(3));
    EXPECT_EQ(0, QW_DPECabinet::_spTypeConvert(0));
}

TEST_F(DPECabinet, ARestoreOfTheOtherSPModelIsRefused) {
    QW_DPECabinet dpe(7, 0);
    Wire w;
    modeltest::DPE(w, 1, modeltest::DPESP(1), modeltest::DPESP(2));
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    testsupport::TraceCapture trace;
    // Restoring a type-1 record into a cabinet already of type 0 fails, keeps type 0 and leaves
    // the V9 SPs at their default zero reads.
    EXPECT_FALSE(in.GetEmbeddedMember(dpe));
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::restoreGuts() changing SP types 0 1"));
    EXPECT_EQ(0, dpe.GetSPType());
    // The V7 records never reached the V9 SPs.
    EXPECT_EQ(0u, dpe.GetSPDPEDevice(0)->GetTotalReads());
}

TEST_F(DPECabinet, MergeLearnsTheTypeAndSkipsTheSPsOfAConflictingOne) {
    Wire w;
    modeltest::DPE(w, 0, modeltest::DPESP(1), modeltest::DPESP(2));
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    auto polledV9 = in.GetObjectAs<QW_DPECabinet>();
    ASSERT_TRUE(polledV9);

    QW_DPECabinet model(7);
    testsupport::RecordingObserver observer;
    model.RegisterObserver(&observer);
    // The model, still of type 2, learns type 0 from the polled cabinet, takes SP A's 5001 reads,
    // returns 1 and notifies at least once.
    EXPECT_EQ(1, model.UpdateDPECabinet(*polledV9));
    EXPECT_EQ(0, model.GetSPType());
    EXPECT_EQ(5001u, model.GetSPDPEDevice(0)->GetTotalReads());
    EXPECT_GE(observer.Count(), 1);
    model.DeregisterObserver(&observer);

    // A polled cabinet that claims V7 SPs: its V7 pair holds only defaults.
    QW_DPECabinet polledV7(7, 1);
    testsupport::TraceCapture trace;
    // Merging a cabinet of type 1 into the type-0 model traces the conflict and the skipped SP
    // merge; SP A keeps the reads and signature 1001 from the first merge.
    model.UpdateDPECabinet(polledV7);
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::UpdateDPECabinet() changing SP types 0 1"));
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::UpdateDPECabinet() SP merge skipped 0 1"));
    EXPECT_EQ(0, model.GetSPType());
    EXPECT_EQ(5001u, model.GetSPDPEDevice(0)->GetTotalReads());
    EXPECT_EQ(1001, model.GetSPDPEDevice(0)->GetSignature());
}

TEST_F(DPECabinet, ListConstructorSortsTheFansAndLearnsTheSPType) {
    QW_FanDevice daeFan(7, 1, 3), dpeFan(7, 2, 4), secondDpeFan(7, 2, 5);
    // The second value of each list is what GetReadCacheSizeInMB(0) later reports, 60 for b at SP
    // 1.
    auto a = modeltest::MakeV7(1, {100, 50, 20, 10, 5, 20});
    auto b = modeltest::MakeV7(2, {100, 60, 20, 10, 5, 20});
    testsupport::TraceCapture trace;
    // Three fans are offered: fan 0 ends up with daeFan's state 3 and fan 1 with dpeFan's state 4,
    // secondDpeFan goes unused, and the two V7 SPs set the type to 1.
    QW_DPECabinet dpe(7, 0, 1, "SN", 1, {}, {&daeFan, &dpeFan, &secondDpeFan}, {}, {}, {}, {a.get(), b.get()});
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::QW_DPECabinet() fans 3 2"));
    EXPECT_FALSE(trace.Contains("QW_DAECabinet::QW_DAECabinet() fans 1 1"));
    EXPECT_EQ(1, dpe.GetSPType());
    EXPECT_EQ(3, dpe.GetFan(0)->GetState());
    EXPECT_EQ(4, dpe.GetFan(1)->GetState());
    EXPECT_EQ(60u, dpe.GetSPDPEDevice(1)->GetReadCacheSizeInMB(0));
    EXPECT_EQ(QW_V7SPDevice::kClassId, dpe.GetDeviceAt(18)->isA());

    trace.Clear();
    // A fan list holding only nullptr and an empty SP list are both traced, and the type stays at
    // 2.
    QW_DPECabinet none(7, 0, 1, "SN", 1, {}, {nullptr}, {}, {}, {}, {});
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::_createDAEFanList NULL"));
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::_createDAEFanList no entries"));
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::QW_DPECabinet() : No SPs"));
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::QW_DPECabinet() - NULL fan 0"));
    EXPECT_EQ(2, none.GetSPType());

    trace.Clear();
    auto pellin = modeltest::MakePellin(1, {});
    // A Pellin SP is of no DPE type: the constructor traces its type 52 under both messages and
    // traces the nullptr as SP 1.
    QW_DPECabinet odd(7, 0, 1, "SN", 1, {}, {}, {}, {}, {}, {pellin.get(), nullptr});
    EXPECT_TRUE(trace.Contains("QW_DPECAbinet::QW_DPECabinet() : Unknown SP type 52"));
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::QW_DPECabinet spType 52"));
    EXPECT_TRUE(trace.Contains("QW_DPECabinet::QW_DPECabinet() - NULL SP 1"));
}

TEST_F(DPECabinet, DifferentCablingSeenByTheTwoSPsIsAFault) {
    QW_DPECabinet dpe(7, 0);
    // All devices are set to state 3 and the cabinet state built from 7, 0, 1 leaves the cabinet
    // unfaulted, so any later fault comes from the loop states alone.
    for (unsigned int i = 0; i < dpe.GetNumberOfDevices(); ++i) dpe.GetDeviceAt(i)->UpdateState(3);
    dpe.UpdateCabinet(QW_CabinetState(7, 0, 1, "SN", 1));
    EXPECT_EQ(0, dpe.IsFaulted());

    // SP A reports cabinets 7 and 8 on its loop, SP B only 7; invalid carries no loop list at all.
    auto a = modeltest::MakeV9(1, {}, QW_SkelmLoopState(1, 0, 0, 0, 0, 0, 0, 0, {7, 8}));
    auto b = modeltest::MakeV9(2, {}, QW_SkelmLoopState(2, 0, 0, 0, 0, 0, 0, 0, {7}));
    auto invalid = modeltest::MakeV9(2, {}, QW_SkelmLoopState(2));
    dpe.GetSPDPEDevice(0)->UpdateLoopState(a->GetLoopState());
    dpe.GetSPDPEDevice(1)->UpdateLoopState(invalid->GetLoopState());
    EXPECT_EQ(0, dpe.IsFaulted());  // one SP without loop state: nothing to compare

    dpe.GetSPDPEDevice(1)->UpdateLoopState(b->GetLoopState());
    // The lists differ, giving one fault line built from WhyString(53) with the enclosure name in
    // front.
    EXPECT_EQ(1, dpe.IsFaulted());
    auto lines = dpe.GetFaultStrings();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(std::string("Enclosure 0 : ") + QW_RAIDXX_GLOBALS::WhyString(53), lines.back());
    EXPECT_EQ("Enclosure 0 : Cabling information from dual SPs differs.  May indicate disconnected cabinets",
              lines.back());

    // A cabinet state built with 1 in place of 0 adds "Faulted" as the first line, and the cabling
    // line stays second.
    dpe.UpdateCabinet(QW_CabinetState(7, 1, 1, "SN", 1));
    lines = dpe.GetFaultStrings();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Enclosure 0 : Faulted", lines[0]);
}

}  // namespace
