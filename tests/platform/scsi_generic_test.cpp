// SCSI pass-through: reading a finished SG_IO request, finding a unit's
// generic device, and the real backend on things that are not SCSI devices.
#include "platform/scsi_generic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

using platform::ScsiOutcome;
using platform::sgio::Completion;

TEST(ScsiGeneric, CompletionsBecomeOutcomes) {
    struct Case {
        const char* what;
        Completion c;
        int error;
        uint8_t status;
        size_t sense;
    } cases[] = {
        {"good", {0x00, 0, 0, 0, 0}, 0, 0x00, 0},
        {"check condition with sense", {0x02, 0, 0x08, 18, 0}, 0, 0x02, 18},
        {"busy", {0x08, 0, 0, 0, 0}, 0, 0x08, 0},
        {"sense longer than the buffer", {0x02, 0, 0x08, 40, 0}, 0, 0x02, 32},
        {"unit unreachable", {0x00, 1, 0, 0, 0}, ENXIO, 0, 0},
        {"bus busy", {0x00, 2, 0, 0, 0}, EBUSY, 0, 0},
        {"adapter time-out", {0x00, 3, 0, 0, 0}, ETIMEDOUT, 0, 0},
        {"other adapter failure", {0x00, 7, 0, 0, 0}, EIO, 0, 0},
        {"driver time-out", {0x00, 0, 0x06, 0, 0}, ETIMEDOUT, 0, 0},
        {"driver failure", {0x02, 0, 0x0C, 18, 0}, EIO, 0, 0},
    };
    for (const Case& c : cases) {
        ScsiOutcome o = platform::sgio::Interpret(c.c);
        EXPECT_EQ(o.error, c.error) << c.what;
        if (c.error != 0) continue;
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.senseLength, c.sense) << c.what;
    }
    Completion partial{0, 0, 0, 0, 100};
    EXPECT_EQ(platform::sgio::Interpret(partial).residual, 100u);
    Completion negative{0, 0, 0, 0, -5};
    EXPECT_EQ(platform::sgio::Interpret(negative).residual, 0u);
}

class SysfsTree : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qrvx-sysfs-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf " + root_).c_str()); }
    void Unit(const std::string& sg, const std::string& target) {
        ASSERT_EQ(::mkdir((root_ + "/" + sg).c_str(), 0755), 0);
        if (!target.empty()) {
            ASSERT_EQ(::symlink(target.c_str(), (root_ + "/" + sg + "/device").c_str()), 0);
        }
    }
    std::string root_;
};

TEST_F(SysfsTree, UnitsAreFoundByAddress) {
    Unit("sg0", "../../../devices/pci0000:00/host0/target0:0:0/0:0:0:0");
    Unit("sg3", "../../../devices/platform/host2/target2:0:1/2:0:1:3");
    Unit("sg7", "");  // no unit behind it
    Unit("sg12", "../../../devices/x/12:0:1:3");
    EXPECT_EQ(platform::sgio::FindGenericDevice({2, 0, 1, 3}, root_), "/dev/sg3");
    EXPECT_EQ(platform::sgio::FindGenericDevice({0, 0, 0, 0}, root_), "/dev/sg0");
    EXPECT_EQ(platform::sgio::FindGenericDevice({12, 0, 1, 3}, root_), "/dev/sg12");
    EXPECT_EQ(platform::sgio::FindGenericDevice({2, 0, 1, 4}, root_), "");
    EXPECT_EQ(platform::sgio::FindGenericDevice({2, 0, 1, 3}, root_ + "/missing"), "");
}

TEST(ScsiGeneric, RealBackendOnThingsThatAreNotDevices) {
    platform::ScsiBackend& backend = platform::CurrentScsiBackend();
    std::unique_ptr<platform::ScsiDevice> device;
    EXPECT_EQ(backend.Open("/nonexistent/sg0", device), ENOENT);
    EXPECT_FALSE(device);

    char path[] = "/tmp/qrvx-sg-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(backend.Open(path, device), 0);
    ASSERT_TRUE(device);
    uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t data[36] = {};
    platform::ScsiCommand command;
    command.cdb = cdb;
    command.cdbLength = sizeof cdb;
    command.direction = platform::ScsiDirection::kIn;
    command.data = data;
    command.dataLength = sizeof data;
    EXPECT_NE(device->Execute(command).error, 0);  // a plain file takes no SG_IO

    command.cdbLength = 0;
    EXPECT_EQ(device->Execute(command).error, EINVAL);
    command.cdbLength = 17;
    EXPECT_EQ(device->Execute(command).error, EINVAL);
    command.cdbLength = 6;
    command.data = nullptr;
    EXPECT_EQ(device->Execute(command).error, EINVAL);

    EXPECT_EQ(device->Close(), 0);
    EXPECT_EQ(device->Close(), 0);
    EXPECT_EQ(device->Execute(command).error, EBADF);
    ::unlink(path);
}

TEST(ScsiGeneric, BackendCanBeReplaced) {
    class Nothing : public platform::ScsiBackend {
    public:
        int Open(const std::string&, std::unique_ptr<platform::ScsiDevice>&) override { return EPERM; }
        std::string FindByAddress(const platform::ScsiAddress&) override { return "found"; }
    } nothing;
    platform::ScsiBackend* previous = platform::SetScsiBackend(&nothing);
    EXPECT_EQ(&platform::CurrentScsiBackend(), &nothing);
    EXPECT_EQ(platform::CurrentScsiBackend().FindByAddress({}), "found");
    platform::SetScsiBackend(previous);
    EXPECT_NE(&platform::CurrentScsiBackend(), &nothing);
}

}  // namespace
