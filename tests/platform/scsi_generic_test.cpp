// SCSI pass-through: reading a finished SG_IO request, finding a unit's
// generic device, the nodes the SG_IO backend opens and the request header
// it builds (through a system of the test's), and the real backend on
// things that are not SCSI devices.
#include "platform/scsi_generic.h"

#include <gtest/gtest.h>
#include <scsi/sg.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::ScsiOutcome;
using platform::sgio::Completion;

// Each Completion lists, by position, the device status, the adapter's status, the driver's
// status, the count of sense bytes written and the residual, as the case names and expectations
// show. An adapter or driver failure outranks the device status: "driver failure" carries status
// 0x02 and 18 sense bytes yet yields only EIO. A reported sense length is capped, so 40 written
// bytes come back as 32.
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
        // Once an error is set, the test checks nothing about status or sense length, so Interpret
        // may leave them at any value on that path.
        if (c.error != 0) continue;
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.senseLength, c.sense) << c.what;
    }
    // A positive residual passes through unchanged, so 100 stays 100, while a negative count such
    // as -5 is reported as 0 instead of wrapping to a huge unsigned value.
    Completion partial{0, 0, 0, 0, 100};
    EXPECT_EQ(platform::sgio::Interpret(partial).residual, 100u);
    Completion negative{0, 0, 0, 0, -5};
    EXPECT_EQ(platform::sgio::Interpret(negative).residual, 0u);
}

// Builds a throwaway directory tree with one subdirectory per sgN entry, so generic-device lookups
// can run without real hardware.
class SysfsTree : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the buffer must be writable, and root_ is set
        // only after the call has succeeded.
        char tmpl[] = "/tmp/qrvx-sysfs-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    // Removes the whole tree, links included, whether or not the test passed.
    void TearDown() override { std::system(("rm -rf " + root_).c_str()); }
    // Creates directory sg under the root and, unless target is empty, a device symlink inside it
    // pointing at target. The link is never followed, so its target need not exist.
    void Unit(const std::string& sg, const std::string& target) {
        ASSERT_EQ(::mkdir((root_ + "/" + sg).c_str(), 0755), 0);
        if (!target.empty()) {
            ASSERT_EQ(::symlink(target.c_str(), (root_ + "/" + sg + "/device").c_str()), 0);
        }
    }
    std::string root_;
};

// Lookup goes by the last path component of each device link, host:channel:target:lun. sg12 links
// to 12:0:1:3 and must not answer for 2:0:1:3, which belongs to sg3, and sg7 has no link and is
// skipped. The answer is /dev plus the matching directory name; no match, or a missing root, gives
// an empty string.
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

// Only names made of sg followed by digits alone count, so sgx, sg, tape0 and sg1a are dropped.
// The result is ordered by number, which puts sg2 before sg10 where a text sort would not. A
// missing root yields an empty list.
TEST_F(SysfsTree, GenericDevicesAreListedInTheOrderOfTheirNumbers) {
    for (const char* name : {"sg10", "sg2", "sg0", "sgx", "sg", "tape0", "sg1a"}) Unit(name, "");
    EXPECT_EQ(platform::sgio::ListGenericDevices(root_),
              (std::vector<std::string>{"/dev/sg0", "/dev/sg2", "/dev/sg10"}));
    EXPECT_TRUE(platform::sgio::ListGenericDevices(root_ + "/missing").empty());
    // A backend built with this root lists through the same tree and finds the same three devices.
    platform::sgio::Backend backend(platform::sgio::RealSystem(), root_);
    EXPECT_EQ(backend.ListGenericDevices().size(), 3u);
}

// Lays out a miniature sysfs: class/scsi_host/hostN marks each adapter, and bus/scsi/devices holds
// one directory per unit, named host:channel:target:lun, with a 36-byte inquiry file.
TEST_F(SysfsTree, AdapterUnitsWithTheirInquiryData) {
    // mkdir -p creates every missing parent in one call, so each helper call is a single step.
    auto mkdirs = [](const std::string& path) { return std::system(("mkdir -p '" + path + "'").c_str()) == 0; };
    auto write = [](const std::string& path, const std::string& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    ASSERT_TRUE(mkdirs(root_ + "/class/scsi_host/host2"));
    ASSERT_TRUE(mkdirs(root_ + "/class/scsi_host/host3"));
    const std::string devices = root_ + "/bus/scsi/devices";
    // The 36 bytes are an 8-byte header followed by 28 bytes of vendor, model and revision text,
    // each padded with spaces to its field width.
    std::string inquiry(36, ' ');
    inquiry.replace(0, 8, std::string("\x00\x00\x02\x00\x5b\x00\x00\x00", 8));
    inquiry.replace(8, 28, "ZNB     ARRAY           0001");
    // Units of host 2 on two channels, listed out of order; a unit of host
    // 3; names that are no units.
    for (const char* unit : {"2:1:0:0", "2:0:5:3", "2:0:5:1", "3:0:0:0"}) {
        ASSERT_TRUE(mkdirs(devices + "/" + unit));
        write(devices + "/" + unit + "/inquiry", inquiry);
    }
    // These entries sit in the devices directory but are not four numbers joined by colons, so
    // InquireAdapter must skip them.
    ASSERT_TRUE(mkdirs(devices + "/host2"));
    ASSERT_TRUE(mkdirs(devices + "/target2:0:5"));
    ASSERT_TRUE(mkdirs(devices + "/2:0:5:x"));
    // The driver link marks 2:0:5:1 as claimed; 2:0:5:3 has no link and stays unclaimed.
    ASSERT_EQ(::symlink("../../../bus/scsi/drivers/sd", (devices + "/2:0:5:1/driver").c_str()), 0);
    // A system that keeps no inquiry data: it is put together from the
    // unit's attributes.
    std::system(("rm '" + devices + "/2:1:0:0/inquiry'").c_str());
    // Attribute files end in a newline, which the built inquiry must drop. vendor, model and rev
    // become bytes 8 to 35, and type 13 becomes byte 0.
    write(devices + "/2:1:0:0/type", "13\n");
    write(devices + "/2:1:0:0/vendor", "ZNB     \n");
    write(devices + "/2:1:0:0/model", "ENCLOSURE       \n");
    write(devices + "/2:1:0:0/rev", "0002\n");

    // buses starts at -1 to show that InquireAdapter writes it; host 2 uses channels 0 and 1,
    // which gives 2.
    int buses = -1;
    std::vector<platform::ScsiUnitInquiry> units;
    ASSERT_EQ(platform::sgio::InquireAdapter(2, root_, buses, units), 0);
    EXPECT_EQ(buses, 2);
    ASSERT_EQ(units.size(), 3u);
    // Units come back sorted by channel, then target, then lun, whatever the directory order:
    // 0:5:1, 0:5:3, then 1:0:0.
    const int expected[3][3] = {{0, 5, 1}, {0, 5, 3}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(units[i].address.host, 2);
        EXPECT_EQ(units[i].address.channel, expected[i][0]);
        EXPECT_EQ(units[i].address.target, expected[i][1]);
        EXPECT_EQ(units[i].address.lun, expected[i][2]);
    }
    EXPECT_TRUE(units[0].claimed);
    EXPECT_FALSE(units[1].claimed);
    // A unit that has an inquiry file returns those bytes unchanged.
    EXPECT_EQ(std::string(units[1].inquiry.begin(), units[1].inquiry.end()), inquiry);
    std::string built(units[2].inquiry.begin(), units[2].inquiry.end());
    ASSERT_EQ(built.size(), 36u);
    EXPECT_EQ(built[0], 13);
    EXPECT_EQ(built.substr(8), "ZNB     ENCLOSURE       0002");

    // Another adapter has its own units; one that does not exist fails.
    ASSERT_EQ(platform::sgio::InquireAdapter(3, root_, buses, units), 0);
    EXPECT_EQ(units.size(), 1u);
    // On failure both outputs are reset: the list left over from host 3 is emptied and buses drops
    // to 0.
    EXPECT_EQ(platform::sgio::InquireAdapter(4, root_, buses, units), ENODEV);
    EXPECT_TRUE(units.empty());
    EXPECT_EQ(buses, 0);
}

// Classification looks at both the file type and the major number. Character major 21 is generic,
// and block majors 8, 65 to 71 and 128 to 135 are disks; the neighbours 64, 72 and 136 check the
// edges of those ranges. Everything else is refused, including a character device on major 8.
TEST(ScsiGeneric, NodesTheBackendOpens) {
    using platform::sgio::NodeKind;
    struct Case {
        mode_t type;
        unsigned major;
        NodeKind kind;
    } cases[] = {
        {S_IFCHR, 21, NodeKind::kGeneric},  // sg
        {S_IFCHR, 9, NodeKind::kOther},     // st, nst: tapes
        {S_IFCHR, 1, NodeKind::kOther},     // mem, null
        {S_IFCHR, 8, NodeKind::kOther},     // a character device with a disk's major
        {S_IFBLK, 8, NodeKind::kDisk},      // sda to sdp
        {S_IFBLK, 65, NodeKind::kDisk},
        {S_IFBLK, 71, NodeKind::kDisk},
        {S_IFBLK, 128, NodeKind::kDisk},
        {S_IFBLK, 135, NodeKind::kDisk},
        {S_IFBLK, 64, NodeKind::kOther},
        {S_IFBLK, 72, NodeKind::kOther},
        {S_IFBLK, 136, NodeKind::kOther},
        {S_IFBLK, 11, NodeKind::kOther},  // sr: CD-ROM
        {S_IFBLK, 21, NodeKind::kOther},
        {S_IFREG, 0, NodeKind::kOther},
        {S_IFDIR, 0, NodeKind::kOther},
        {S_IFIFO, 0, NodeKind::kOther},
        {S_IFSOCK, 0, NodeKind::kOther},
    };
    for (const Case& c : cases) {
        // Permission bits 0660 are ORed in to show they do not change the result; the failure
        // message prints the type in octal.
        EXPECT_EQ(platform::sgio::ClassifyNode(c.type | 0660, c.major), c.kind) << std::oct << c.type << std::dec
                                                                                  << " major " << c.major;
    }
}

// The system calls of the SG_IO backend, played by the test: paths name
// nodes of a given kind; every call is recorded.
class FakeSystem : public platform::sgio::System {
public:
    // A node's file type and device numbers, as Identify reports them.
    struct Node {
        mode_t mode;
        unsigned major, minor;
    };
    // The paths OpenPath can resolve; any other path fails with ENOENT.
    std::map<std::string, Node> nodes;
    std::map<std::string, Node> swappedOnOpen;  // the node found when the device is opened
    // Every call in order, as text such as "path /dev/sg3", "device /dev/sg3", "ioctl 10" or
    // "close 11", so tests can count what reached the system.
    std::vector<std::string> calls;
    // Stands in for the answer to SG_IO; when it is empty, the request succeeds with the header
    // untouched.
    std::function<int(sg_io_hdr&)> ioctl;
    int interruptions = 0;  // ioctl calls that fail with EINTR first
    // Descriptors handed out and not yet closed; tests check that it ends empty.
    std::set<int> open;

    // Descriptors count up from 10 and are never reused, so each open within a test gets a
    // distinct number.
    int OpenPath(const std::string& path, int& fd) override {
        calls.push_back("path " + path);
        auto it = nodes.find(path);
        if (it == nodes.end()) return ENOENT;
        fd = next_++;
        fds_[fd] = it->second;
        open.insert(fd);
        return 0;
    }
    // The inode is always 1, so any inode comparison cannot tell two fake nodes apart; only the
    // mode and the device numbers differ.
    int Identify(int fd, mode_t& mode, dev_t& device, ino_t& inode) override {
        auto it = fds_.find(fd);
        if (it == fds_.end()) return EBADF;
        mode = it->second.mode;
        device = makedev(it->second.major, it->second.minor);
        inode = 1;
        return 0;
    }
    // A device opened through the path's descriptor normally keeps that node. swappedOnOpen lets a
    // test put a different node behind it, as if the path had been replaced between the two opens.
    // fds_.at throws if pathFd was never opened.
    int OpenDevice(int pathFd, const std::string& path, int& fd) override {
        calls.push_back("device " + path);
        fd = next_++;
        auto swapped = swappedOnOpen.find(path);
        fds_[fd] = swapped != swappedOnOpen.end() ? swapped->second : fds_.at(pathFd);
        open.insert(fd);
        return 0;
    }
    // Each pending interruption fails one request with EINTR before the hook runs, so a test can
    // count how many times the backend repeats the call.
    int Ioctl(int fd, sg_io_hdr& h) override {
        calls.push_back("ioctl " + std::to_string(fd));
        if (interruptions > 0) {
            --interruptions;
            return EINTR;
        }
        return ioctl ? ioctl(h) : 0;
    }
    // Closing a descriptor twice, or one that was never opened, returns EBADF.
    int Close(int fd) override {
        calls.push_back("close " + std::to_string(fd));
        return open.erase(fd) == 1 ? 0 : EBADF;
    }

private:
    int next_ = 10;
    std::map<int, Node> fds_;
};

class SgBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        system_.nodes["/dev/sg3"] = {S_IFCHR, 21, 3};
        system_.nodes["/dev/sdb"] = {S_IFBLK, 8, 16};
        system_.nodes["/dev/nst0"] = {S_IFCHR, 9, 128};
        system_.nodes["/dev/sr0"] = {S_IFBLK, 11, 0};
        system_.nodes["/tmp/file"] = {S_IFREG, 0, 0};
    }
    FakeSystem system_;
    // Declared after system_, so it is built after the fake it calls through and destroyed before
    // it.
    platform::sgio::Backend backend_{system_, "/nonexistent-sysfs"};
};

TEST_F(SgBackendTest, OnlyScsiGenericAndDiskNodesAreOpened) {
    struct Case {
        const char* path;
        int result;
    } cases[] = {
        {"/dev/sg3", 0},
        {"/dev/sdb", 0},
        {"/dev/nst0", platform::kErrorNotScsiNode},
        {"/dev/sr0", platform::kErrorNotScsiNode},
        {"/tmp/file", platform::kErrorNotScsiNode},
        {"/dev/missing", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each case, so the count of device opens sees only this path.
        system_.calls.clear();
        std::unique_ptr<platform::ScsiDevice> device;
        EXPECT_EQ(backend_.Open(c.path, device), c.result);
        EXPECT_EQ(bool(device), c.result == 0);
        // A refused or missing node stops after the path open: the device open happens exactly
        // once, and only on success.
        bool opened = std::count(system_.calls.begin(), system_.calls.end(), std::string("device ") + c.path) == 1;
        EXPECT_EQ(opened, c.result == 0) << "the device behind a refused node is never opened";
        if (device) {
            EXPECT_EQ(device->Close(), 0);
        }
        // This holds on refusal too, so the descriptor opened for the check must be closed.
        EXPECT_TRUE(system_.open.empty()) << "every descriptor is closed";
    }
}

TEST_F(SgBackendTest, ANodeReplacedBeforeTheOpenIsRefused) {
    // The path still names the generic node, but the device opened through it is a tape, so the
    // backend has to check again after opening, refuse, and close both descriptors.
    system_.swappedOnOpen["/dev/sg3"] = {S_IFCHR, 9, 0};
    std::unique_ptr<platform::ScsiDevice> device;
    EXPECT_EQ(backend_.Open("/dev/sg3", device), platform::kErrorNotScsiNode);
    EXPECT_FALSE(device);
    EXPECT_TRUE(system_.open.empty());
}

// A direction reaches SG_IO only with a nonzero length: kIn with length 0 becomes SG_DXFER_NONE,
// and kNone with 16 bytes sends neither a length nor a buffer. The time-out is converted to
// milliseconds, so 10000 s gives 10000000.
TEST_F(SgBackendTest, TheRequestHeaderOfEachCommand) {
    struct Case {
        const char* what;
        platform::ScsiDirection direction;
        size_t length;
        unsigned seconds;
        int sgDirection;
        unsigned sgLength;
        unsigned milliseconds;
    } cases[] = {
        {"in", platform::ScsiDirection::kIn, 96, 30, SG_DXFER_FROM_DEV, 96, 30000},
        {"out", platform::ScsiDirection::kOut, 142, 30, SG_DXFER_TO_DEV, 142, 30000},
        {"write buffer", platform::ScsiDirection::kOut, 8192, 10000, SG_DXFER_TO_DEV, 8192, 10000000},
        {"no data", platform::ScsiDirection::kNone, 0, 30, SG_DXFER_NONE, 0, 30000},
        {"in without a buffer length", platform::ScsiDirection::kIn, 0, 30, SG_DXFER_NONE, 0, 30000},
        {"none with a buffer", platform::ScsiDirection::kNone, 16, 30, SG_DXFER_NONE, 0, 30000},
    };
    std::unique_ptr<platform::ScsiDevice> device;
    ASSERT_EQ(backend_.Open("/dev/sg3", device), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The extra byte keeps data.data() non-null even for length 0, so a null dxferp shows that
        // the backend dropped the pointer itself.
        std::vector<uint8_t> data(c.length + 1, 0);
        uint8_t cdb[10] = {0x55, 0, 0, 0, 0, 0, 0, 0, 0x8E, 0};
        platform::ScsiCommand command;
        command.cdb = cdb;
        command.cdbLength = sizeof cdb;
        command.direction = c.direction;
        command.data = data.data();
        command.dataLength = c.length;
        command.timeoutSeconds = c.seconds;
        sg_io_hdr seen{};
        // Captures the header as passed, replacing it for each case. cmdp is compared by address,
        // so the backend must hand over the caller's CDB and not a copy.
        system_.ioctl = [&seen](sg_io_hdr& h) {
            seen = h;
            return 0;
        };
        ASSERT_EQ(device->Execute(command).error, 0);
        EXPECT_EQ(seen.interface_id, 'S');
        EXPECT_EQ(seen.cmd_len, 10);
        EXPECT_EQ(seen.cmdp, cdb);
        EXPECT_EQ(seen.dxfer_direction, c.sgDirection);
        EXPECT_EQ(seen.dxfer_len, c.sgLength);
        EXPECT_EQ(seen.dxferp, c.sgLength != 0 ? data.data() : nullptr);
        EXPECT_EQ(seen.timeout, c.milliseconds);
        EXPECT_EQ(seen.mx_sb_len, platform::kSenseBufferLength);
        // The sense buffer is supplied by the backend and holds kSenseBufferLength bytes.
        EXPECT_NE(seen.sbp, nullptr);
    }
}

TEST_F(SgBackendTest, TheCompletionComesBackWithItsSenseData) {
    std::unique_ptr<platform::ScsiDevice> device;
    ASSERT_EQ(backend_.Open("/dev/sdb", device), 0);
    // Two EINTR returns come before the hook runs, so a request that completes takes three ioctl
    // calls.
    system_.interruptions = 2;
    // Writes 18 sense bytes through the backend's own sbp, then sets the status, the driver status
    // and the residual.
    system_.ioctl = [](sg_io_hdr& h) {
        const uint8_t sense[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0};
        std::memcpy(h.sbp, sense, sizeof sense);
        h.sb_len_wr = sizeof sense;
        h.status = 0x02;
        h.driver_status = 0x08;
        h.resid = 4;
        return 0;
    };
    uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t data[36] = {};
    platform::ScsiCommand command;
    command.cdb = cdb;
    command.cdbLength = sizeof cdb;
    command.direction = platform::ScsiDirection::kIn;
    command.data = data;
    command.dataLength = sizeof data;
    platform::ScsiOutcome o = device->Execute(command);
    // A check condition still counts as no error: the status, the 18 sense bytes copied out and
    // the residual of 4 all arrive in the outcome.
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.status, 0x02);
    EXPECT_EQ(o.senseLength, 18u);
    EXPECT_EQ(o.sense[2], 0x05);
    EXPECT_EQ(o.sense[12], 0x24);
    EXPECT_EQ(o.residual, 4u);
    EXPECT_EQ(std::count_if(system_.calls.begin(), system_.calls.end(),
                            [](const std::string& call) { return call.rfind("ioctl", 0) == 0; }),
              3) << "an interrupted request is made again";

    // An ioctl failure other than EINTR ends the request with that same code.
    system_.ioctl = [](sg_io_hdr&) { return EIO; };
    EXPECT_EQ(device->Execute(command).error, EIO);

    // Malformed commands never reach the system.
    size_t before = system_.calls.size();
    // CDB lengths of 0 and 17 are refused, as is a null buffer for a 36-byte transfer in, and none
    // of them makes a system call.
    command.cdbLength = 0;
    EXPECT_EQ(device->Execute(command).error, EINVAL);
    command.cdbLength = 17;
    EXPECT_EQ(device->Execute(command).error, EINVAL);
    command.cdbLength = 6;
    command.data = nullptr;
    EXPECT_EQ(device->Execute(command).error, EINVAL);
    EXPECT_EQ(system_.calls.size(), before);

    // Close may be called twice, and the second call also returns 0. After that, Execute fails
    // with EBADF and every fake descriptor has been released.
    EXPECT_EQ(device->Close(), 0);
    EXPECT_EQ(device->Close(), 0);
    EXPECT_EQ(device->Execute(command).error, EBADF);
    EXPECT_TRUE(system_.open.empty());
}

TEST(ScsiGeneric, RealSystemRefusesThingsThatAreNotDevices) {
    // Uses the real system calls with the default sysfs root: a missing path gives ENOENT, and a
    // regular file or a directory is refused as not a SCSI node.
    platform::sgio::Backend backend(platform::sgio::RealSystem());
    std::unique_ptr<platform::ScsiDevice> device;
    EXPECT_EQ(backend.Open("/nonexistent/sg0", device), ENOENT);
    EXPECT_FALSE(device);

    char path[] = "/tmp/qrvx-sg-XXXXXX";
    // mkstemp creates the file, which is closed at once because only its path is needed.
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(backend.Open(path, device), platform::kErrorNotScsiNode);
    EXPECT_FALSE(device);
    ::unlink(path);
    EXPECT_EQ(backend.Open("/tmp", device), platform::kErrorNotScsiNode);
    EXPECT_FALSE(device);
}

TEST(ScsiGeneric, BackendCanBeReplaced) {
    class Nothing : public platform::ScsiBackend {
    public:
        int Open(const std::string&, std::unique_ptr<platform::ScsiDevice>&) override { return EPERM; }
        std::string FindByAddress(const platform::ScsiAddress&) override { return "found"; }
    } nothing;
    // SetScsiBackend returns the backend it replaced. Putting that back before the stack object
    // nothing goes out of scope keeps it away from later tests.
    platform::ScsiBackend* previous = platform::SetScsiBackend(&nothing);
    EXPECT_EQ(&platform::CurrentScsiBackend(), &nothing);
    EXPECT_EQ(platform::CurrentScsiBackend().FindByAddress({}), "found");
    platform::SetScsiBackend(previous);
    EXPECT_NE(&platform::CurrentScsiBackend(), &nothing);
}

}  // namespace
