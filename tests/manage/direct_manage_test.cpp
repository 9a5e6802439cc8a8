// Managing an array directly through a pipe to one of its SPs: a simulated
// DPE SP behind the simulated SCSI pass-through (and once over a serial line).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "connect/qw_scsi_pipe.h"
#include "factories/qw_server_factory.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_revision.h"
#include "manage/qw_factory.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_subsystem_kinds.h"
#include "sim/dpe_array.h"
#include "sim/sim_sp.h"
#include "support/fixed_identity.h"
#include "support/trace_capture.h"

namespace {

using sim::DpeArray;
using testsupport::TraceCapture;

constexpr const char* kDevice = "/dev/sg5";
constexpr const char* kOtherPath = "/dev/sg6";  // a second path to the same SP

// Any factory that is not the manager's own (one an agent host would own).
class ForeignFactory : public QW_Factory {
  public:
    explicit ForeignFactory(const std::string& name) : QW_Factory(name) {}
    void ProcessRequest(QW_ERROR& result, QW_Request*) override { result = QW_ERROR(); }
};

class DirectManageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QW_RegisterAllClasses();
        // LUN 0 on DPE disks 0-2, owned by SP A.
        array_.lunStates = {{0, 3}};
        array_.lun27[0] = sim::Page27(
            0, 1, {{0, 5, 255, 1000, 64}, {1, 5, 255, 1000, 64}, {2, 5, 255, 1000, 64}});
        array_.lun2B[0] = sim::Page2B(0, 0x40, 1);
        for (uint8_t cru = 0; cru < 10; ++cru)
            array_.disks[cru] = sim::Page2F(cru, 5, "SER" + std::to_string(cru), 4096u << 11);
        array_.Publish();
        backend_.AddDevice(kDevice, array_.Sp());
    }

    QW_ERROR Manage(const std::string& name, int pipeKind = 1, int nameBySerial = 0,
                    int identifyBySerial = 0, int keepOpen = 0) {
        return manager_.ManageName(name, "lab array", "Pat", "Array 7", pipeKind, keepOpen,
                                   nameBySerial, identifyBySerial);
    }
    static std::string Why(int reason) { return QW_RAIDXX_GLOBALS::WhyString(reason); }

    testsupport::FixedIdentity identity_;
    QW_RAIDXX manager_;
    DpeArray array_;
    sim::SimScsiBackend backend_;
};

TEST_F(DirectManageTest, ADpeIsManagedAndPolledUnderTheFirstWordOfItsName) {
    QW_ERROR result = Manage("  /dev/sg5\tsecond word");
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();

    ASSERT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    EXPECT_EQ(manager_.GetNumberOfSPSubsystems(), 1u);
    ASSERT_EQ(manager_.GetNumberOfSkelmSubsystems(), 1u);
    EXPECT_EQ(manager_._getNumberOfFactories(), 1u);
    auto* skelm = dynamic_cast<QW_SkelmSubsystem*>(manager_.GetSkelmSubsystem(0));
    ASSERT_NE(skelm, nullptr);
    const std::string host = QW_RAIDXX_GLOBALS::GetLocalHostName();
    EXPECT_EQ(skelm->GetName(), host + " - " + kDevice);

    // One connection of this machine, through the manager's factory.
    ASSERT_EQ(skelm->GetNumberOfHostConnections(), 1u);
    QW_FactoryHostConnection* c = skelm->GetHostConnectionAt(0);
    EXPECT_EQ(c->GetHostName(), host);
    EXPECT_EQ(c->GetHostAddress(), QW_RAIDXX_GLOBALS::GetLocalHostAddress());
    EXPECT_EQ(c->GetDeviceName(), kDevice);
    EXPECT_EQ(c->GetFactoryName(), kDevice);
    EXPECT_EQ(c->GetSuffix(), 1);
    EXPECT_EQ(c->GetDescription(), "lab array");
    EXPECT_EQ(c->GetContactPerson(), "Pat");
    EXPECT_EQ(c->GetArrayName(), "Array 7");
    EXPECT_EQ(c->GetConnectionStatus().IsOK(), 1);
    ASSERT_NE(c->_factoryOrNull(), nullptr);
    EXPECT_EQ(c->_factoryOrNull()->GetName(), kDevice);

    // The poll filled the model: both SPs, the DPE's disks, the LUN.
    EXPECT_EQ(skelm->GetNumberOfSPs(), 2u);
    EXPECT_NE(skelm->GetSPBySuffix(1), nullptr);
    EXPECT_NE(skelm->GetSPBySuffix(2), nullptr);
    EXPECT_EQ(skelm->GetDPE()->GetSerialNumber().substr(0, 6), "SN0001");
    for (int slot = 0; slot < 10; ++slot) EXPECT_NE(skelm->GetDevice(0, 7, 4 + slot), nullptr) << slot;
    ASSERT_EQ(skelm->GetNumberOfLUNs(), 1u);
    EXPECT_EQ(skelm->GetLUN(0)->GetLUNNumber(), 0);

    // The pipe is closed on return; the name finds the array.
    EXPECT_EQ(backend_.OpenDevices(), 0);
    EXPECT_EQ(manager_.IsDeviceManaged(kDevice), 1);
    EXPECT_EQ(manager_.GetSubsystemByName("", kDevice), skelm);

    // The factory answers later requests: it opens the pipe again.
    EXPECT_EQ(skelm->Poll(1, 0, nullptr, nullptr).IsOK(), 1);
    EXPECT_EQ(backend_.OpenDevices(), 0);
}

TEST_F(DirectManageTest, ANameManagedTwiceIsRefusedAndCreatesNothing) {
    ASSERT_EQ(Manage(kDevice).IsOK(), 1);
    const int opens = backend_.Opens();
    for (const char* again : {"/dev/sg5", " /dev/sg5 other words", "\n/dev/sg5\n"}) {
        QW_ERROR result = Manage(again);
        EXPECT_EQ(result.IsOK(), 0) << again;
        EXPECT_STREQ(result.GetDescription(), Why(7).c_str());
        EXPECT_STREQ(result.GetErrorOrigination(), "QW_RAIDXX::ManageName");
        EXPECT_STREQ(result.GetApplicationAndRevision(), QW_RaidWhatString());
    }
    EXPECT_EQ(backend_.Opens(), opens);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    EXPECT_EQ(manager_._getNumberOfFactories(), 1u);
}

TEST_F(DirectManageTest, RefusedArgumentsCreateNothing) {
    struct Case {
        const char* name;
        int pipeKind;
        int reason;
        const char* origin;
    } cases[] = {{"", 1, 6, "QW_RAIDXX::ManageName"},
                 {" \t\n", 1, 6, "QW_RAIDXX::ManageName"},
                 {kDevice, 0, 8, "QW_RAIDXX::ManageName()"},
                 {kDevice, 3, 8, "QW_RAIDXX::ManageName()"}};
    for (const Case& c : cases) {
        QW_ERROR result = Manage(c.name, c.pipeKind);
        EXPECT_EQ(result.IsOK(), 0);
        EXPECT_STREQ(result.GetDescription(), Why(c.reason).c_str()) << c.pipeKind;
        EXPECT_STREQ(result.GetErrorOrigination(), c.origin);
    }
    EXPECT_EQ(backend_.Opens(), 0);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    EXPECT_EQ(manager_._getNumberOfFactories(), 0u);
}

TEST_F(DirectManageTest, CabinetTypesWithoutAFactoryGiveTheUnsupportedKind) {
    struct Case {
        uint8_t cabinet;
        std::string reason;
    } cases[] = {{8, "Invalid Cabinet, " + QW_RAIDXX_GLOBALS::GetCabinetTypeAsString(8)},
                 {200, "Invalid Cabinet, " + QW_RAIDXX_GLOBALS::GetCabinetTypeAsString(200)},
                 // The 7-slot enclosure is known but has no server factory: the
                 // INQUIRY's vendor and product describe it.
                 {5, ""}};
    for (const Case& c : cases) {
        QW_RAIDXX manager;  // a fresh manager per case (the singleton stays the fixture's)
        array_.cabinetType = c.cabinet;
        array_.Publish();
        TraceCapture trace;
        QW_ERROR result = manager.ManageName(kDevice, "d", "c", "a", 1, 0, 1, 0);
        EXPECT_EQ(result.IsOK(), 1) << int(c.cabinet);
        ASSERT_EQ(manager.GetNumberOfUnsupportedSubsystems(), 1u);
        EXPECT_EQ(manager.GetNumberOfSubsystems(), 1u);
        EXPECT_EQ(manager.GetNumberOfSPSubsystems(), 0u);
        EXPECT_EQ(manager._getNumberOfFactories(), 1u);
        auto* unsupported = dynamic_cast<QW_UnsupportedSubsys*>(manager.GetUnsupportedSubsystem(0));
        ASSERT_NE(unsupported, nullptr);
        if (c.reason.empty())
            EXPECT_EQ(unsupported->GetReasonText().substr(0, 5), "ZNB  ") << unsupported->GetReasonText();
        else
            EXPECT_EQ(unsupported->GetReasonText(), c.reason);
        // Named after the device, not the serial number, whatever was asked.
        QW_FactoryHostConnection* connection = unsupported->GetHostConnectionAt(0);
        EXPECT_EQ(connection->GetDeviceName(), kDevice);
        EXPECT_EQ(connection->GetSuffix(), 1);
        ASSERT_NE(connection->_factoryOrNull(), nullptr);
        QW_ERROR refused;
        connection->_factoryOrNull()->ProcessRequest(refused, nullptr);
        EXPECT_STREQ(refused.GetDescription(), Why(28).c_str());
        EXPECT_EQ(backend_.OpenDevices(), 0);
    }
}

TEST_F(DirectManageTest, AnSpThatDoesNotAnswerGivesTheInaccessibleKind) {
    backend_.QueueTransportError(EIO);  // the INQUIRY fails
    QW_ERROR result = Manage(kDevice, 1, 1);
    EXPECT_EQ(result.IsOK(), 0);
    ASSERT_EQ(manager_.GetNumberOfInaccessibleSubsystems(), 1u);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    EXPECT_EQ(manager_._getNumberOfFactories(), 1u);
    QW_Subsystem* s = manager_.GetInaccessibleSubsystem(0);
    EXPECT_EQ(s->IsFaulted(), 1);
    ASSERT_EQ(s->GetFaultStrings().size(), 1u);
    EXPECT_EQ(s->GetFaultStrings()[0], result.GetDescription());
    QW_FactoryHostConnection* c = s->GetHostConnectionAt(0);
    EXPECT_EQ(c->GetDeviceName(), kDevice);
    EXPECT_EQ(c->GetSuffix(), 0);
    EXPECT_EQ(c->GetConnectionStatus().IsOK(), 0);
    EXPECT_EQ(s->GetName(), QW_RAIDXX_GLOBALS::GetLocalHostName() + " - " + kDevice);
    EXPECT_EQ(backend_.OpenDevices(), 0);
    // Managed all the same: a second attempt is a duplicate.
    EXPECT_STREQ(Manage(kDevice).GetDescription(), Why(7).c_str());
}

TEST_F(DirectManageTest, AFailedFirstPollLeavesAFallbackWithoutFactory) {
    struct Case {
        bool lic;
        bool unsupported;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        QW_RAIDXX manager;
        array_.absent.clear();
        array_.extraFeature0.clear();
        array_.licIncompatible = c.lic ? 1 : 0;
        if (!c.lic) array_.absent.insert(0x33);  // the poll needs the enclosure page
        array_.Publish();
        QW_ERROR result = manager.ManageName(kDevice, "d", "c", "a", 1, 0, 0, 0);
        EXPECT_EQ(result.IsOK(), 0);
        if (c.lic) {
            EXPECT_STREQ(result.GetDescription(), Why(52).c_str());
        }
        EXPECT_EQ(manager._getNumberOfFactories(), 0u);
        EXPECT_EQ(manager.GetNumberOfSPSubsystems(), 0u);
        ASSERT_EQ(manager.GetNumberOfSubsystems(), 1u);
        EXPECT_EQ(manager.GetNumberOfUnsupportedSubsystems(), c.unsupported ? 1u : 0u);
        EXPECT_EQ(manager.GetNumberOfInaccessibleSubsystems(), c.unsupported ? 0u : 1u);
        QW_FactoryHostConnection* fallback = manager.GetSubsystem(0)->GetHostConnectionAt(0);
        EXPECT_EQ(fallback->_factoryOrNull(), nullptr);
        EXPECT_EQ(fallback->GetDeviceName(), kDevice);
        EXPECT_EQ(fallback->GetFactoryName(), kDevice);
        EXPECT_EQ(fallback->GetSuffix(), 1);
        EXPECT_STREQ(fallback->GetConnectionStatus().GetDescription(), result.GetDescription());
        EXPECT_EQ(fallback->GetLastPollTime(), result.GetTimeStamp());
        EXPECT_EQ(backend_.OpenDevices(), 0);
        // Taking it out of management leaves nothing behind.
        EXPECT_EQ(manager.UnManageName(kDevice).IsOK(), 1);
        EXPECT_EQ(manager.GetNumberOfSubsystems(), 0u);
    }
}

TEST_F(DirectManageTest, NamedBySerialNumber) {
    array_.cabinetType = 1;  // 20-slot
    array_.spId = 1;         // SP B
    array_.serial = "S42";
    array_.Publish();
    ASSERT_EQ(Manage(kDevice, 1, 1).IsOK(), 0);  // no Pellin pages: the poll fails
    // The failed poll's fallback keeps the device name.
    EXPECT_EQ(manager_.GetSubsystem(0)->GetHostConnectionAt(0)->GetDeviceName(), kDevice);
    EXPECT_EQ(manager_.UnManageName(kDevice).IsOK(), 1);

    // A DPE named by serial number: the padding of the serial field is not
    // part of the name; the factory keeps the device's name.
    array_.cabinetType = 32;
    array_.Publish();
    for (int identify = 0; identify < 2; ++identify) {
        QW_ERROR result = Manage(kDevice, 1, 1 - identify, identify);
        ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
        QW_Subsystem* s = manager_.GetSubsystemByName("", "B-S42");
        ASSERT_NE(s, nullptr);
        QW_FactoryHostConnection* c = s->GetHostConnectionAt(0);
        EXPECT_EQ(c->GetDeviceName(), "B-S42");
        EXPECT_EQ(c->GetFactoryName(), kDevice);
        EXPECT_EQ(c->GetSuffix(), 2);
        EXPECT_EQ(s->GetName(), QW_RAIDXX_GLOBALS::GetLocalHostName() + " - B-S42");
        // Identified by serial number, the pipe carries the SP's name.
        auto* factory = dynamic_cast<QW_ServerFactory*>(c->_factoryOrNull());
        ASSERT_NE(factory, nullptr);
        auto* pipe = dynamic_cast<QW_ScsiPipe*>(factory->GetPipe());
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(pipe->GetCreatorText(), identify == 1 ? "B-S42" : "");
        EXPECT_EQ(pipe->GetCreatorNumber(), identify);
        EXPECT_EQ(manager_.GetSubsystemByName("", kDevice), s);
        // Either name finds the array: managing it again under either is a
        // duplicate, and either takes it out of management.
        EXPECT_STREQ(Manage(kDevice).GetDescription(), Why(7).c_str());
        EXPECT_STREQ(Manage("B-S42").GetDescription(), Why(7).c_str());
        EXPECT_EQ(manager_.GetNumberOfSubsystems(), 1u);
        EXPECT_EQ(manager_.UnManageName(identify == 1 ? "B-S42" : kDevice).IsOK(), 1);
        EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);
        EXPECT_EQ(manager_._getNumberOfFactories(), 0u);
        EXPECT_STREQ(manager_.UnManageName("B-S42").GetDescription(), Why(9).c_str());
    }
}

TEST_F(DirectManageTest, AFailedIdentificationProbeRegistersTheInaccessibleKind) {
    array_.absent.insert(0x37);
    QW_ERROR result = Manage(kDevice, 1, 0, 1);
    EXPECT_EQ(result.IsOK(), 0);
    ASSERT_EQ(manager_.GetNumberOfInaccessibleSubsystems(), 1u);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    EXPECT_STREQ(manager_.GetInaccessibleSubsystem(0)->GetHostConnectionAt(0)->GetConnectionStatus().GetDescription(),
                 result.GetDescription());
    EXPECT_EQ(backend_.OpenDevices(), 0);
}

TEST_F(DirectManageTest, UnManageNameFreesTheSubsystemAndItsFactory) {
    ASSERT_EQ(Manage(kDevice).IsOK(), 1);
    QW_ERROR result = manager_.UnManageName(" /dev/sg5 extra");
    EXPECT_EQ(result.IsOK(), 1);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    EXPECT_EQ(manager_.GetNumberOfSPSubsystems(), 0u);
    EXPECT_EQ(manager_.GetNumberOfSkelmSubsystems(), 0u);
    EXPECT_EQ(manager_._getNumberOfFactories(), 0u);
    EXPECT_EQ(manager_.IsDeviceManaged(kDevice), 0);
    EXPECT_EQ(backend_.OpenDevices(), 0);

    // Gone: managed again from scratch.
    EXPECT_EQ(Manage(kDevice).IsOK(), 1);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 1u);
}

TEST_F(DirectManageTest, UnManageNameOfARefusingKindKeepsItsFactory) {
    array_.cabinetType = 8;
    array_.Publish();
    ASSERT_EQ(Manage(kDevice).IsOK(), 1);
    EXPECT_EQ(manager_.UnManageName(kDevice).IsOK(), 1);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    EXPECT_EQ(manager_.GetNumberOfUnsupportedSubsystems(), 0u);
    // The manager still owns (and finally destroys) the refusing factory.
    EXPECT_EQ(manager_._getNumberOfFactories(), 1u);
}

TEST_F(DirectManageTest, UnManageNameRefusals) {
    QW_ERROR empty = manager_.UnManageName("  ");
    EXPECT_STREQ(empty.GetDescription(), Why(6).c_str());
    EXPECT_STREQ(empty.GetErrorOrigination(), "QW_RAIDXX::UnManageName");
    QW_ERROR unknown = manager_.UnManageName(kDevice);
    EXPECT_STREQ(unknown.GetDescription(), Why(9).c_str());
    EXPECT_STREQ(unknown.GetErrorOrigination(), "QW_RAIDXX::UnManageName");
}

TEST_F(DirectManageTest, UnManageNameLeavesSubsystemsReachedThroughOthers) {
    // An array known through another host's factory under the same device
    // name: not managed here, so neither it nor that factory may go.
    ForeignFactory foreign(kDevice);
    QW_FactoryHostConnection agentPath(&foreign, "agent-host", "192.0.2.99", kDevice, 1, "", "", "", kDevice);
    manager_._addSkelmSubsystem(new QW_SkelmSubsystem(agentPath));
    QW_ERROR result = manager_.UnManageName(kDevice);
    EXPECT_STREQ(result.GetDescription(), Why(9).c_str());
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    EXPECT_EQ(manager_.GetSubsystem(0)->GetHostConnectionAt(0)->_factoryOrNull(), &foreign);

    // The local device of that name is another device: it can be managed,
    // and taking it away leaves the other array as it was.
    ASSERT_EQ(Manage(kDevice).IsOK(), 1);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 2u);
    EXPECT_EQ(manager_.UnManageName(kDevice).IsOK(), 1);
    ASSERT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    EXPECT_EQ(manager_.GetSubsystem(0)->GetHostConnectionAt(0)->_factoryOrNull(), &foreign);
    EXPECT_EQ(manager_._getNumberOfFactories(), 0u);
}

TEST_F(DirectManageTest, TwoPathsToOneArrayAreOneSubsystem) {
    backend_.AddDevice(kOtherPath, array_.Sp());
    ASSERT_EQ(Manage(kDevice).IsOK(), 1);
    ASSERT_EQ(Manage(kOtherPath).IsOK(), 1);
    // The second path joined the known subsystem.
    ASSERT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    EXPECT_EQ(manager_._getNumberOfFactories(), 2u);
    QW_Subsystem* s = manager_.GetSubsystem(0);
    ASSERT_EQ(s->GetNumberOfHostConnections(), 2u);

    // Taking one path away keeps the array, served through the other.
    EXPECT_EQ(manager_.UnManageName(kOtherPath).IsOK(), 1);
    ASSERT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    ASSERT_EQ(s->GetNumberOfHostConnections(), 1u);
    EXPECT_EQ(s->GetHostConnectionAt(0)->GetDeviceName(), kDevice);
    EXPECT_EQ(manager_._getNumberOfFactories(), 1u);
    EXPECT_EQ(s->Poll(1, 0, nullptr, nullptr).IsOK(), 1);

    EXPECT_EQ(manager_.UnManageName(kDevice).IsOK(), 1);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    EXPECT_EQ(manager_._getNumberOfFactories(), 0u);
}

TEST_F(DirectManageTest, ADpeOverTheSerialLine) {
    sim::SimSerialLine line(array_.Sp());
    QW_ERROR result = Manage(line.DevicePath(), 2, 0, 0, 1);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    ASSERT_EQ(manager_.GetNumberOfSkelmSubsystems(), 1u);
    auto* skelm = dynamic_cast<QW_SkelmSubsystem*>(manager_.GetSkelmSubsystem(0));
    ASSERT_NE(skelm, nullptr);
    EXPECT_EQ(skelm->GetNumberOfLUNs(), 1u);
    EXPECT_EQ(skelm->GetHostConnectionAt(0)->GetDeviceName(), line.DevicePath());
    EXPECT_EQ(manager_.UnManageName(line.DevicePath()).IsOK(), 1);
    EXPECT_EQ(manager_._getNumberOfFactories(), 0u);

    // Named by the SP and serial number, it is taken out of management by
    // that name as well.
    ASSERT_EQ(Manage(line.DevicePath(), 2, 1, 0, 1).IsOK(), 1);
    ASSERT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    EXPECT_EQ(manager_.GetSubsystem(0)->GetHostConnectionAt(0)->GetDeviceName(), "A-SN0001");
    EXPECT_EQ(manager_.UnManageName("A-SN0001").IsOK(), 1);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    EXPECT_EQ(manager_._getNumberOfFactories(), 0u);
}

}  // namespace
