// The ownership check: port privilege, physical memory open for writing and
// the whole of PCI configuration space readable; any one missing gives the
// program's "not at privilege level 0".
#include "tests/linux/linux_fixture.h"

namespace linux_test {
namespace {

class OwnershipTest : public LinuxPlatformTest {};

TEST_F(OwnershipTest, AllRightsGivePrivilegeLevelZero) {
    EXPECT_EQ(platform::stackPrivilege(), 3u);  // not checked yet
    std::string reason;
    EXPECT_TRUE(linux_platform::checkOwnership(&reason)) << reason;
    EXPECT_EQ(platform::stackPrivilege(), 0u);
    EXPECT_TRUE(ports.cycles.empty());
}

TEST_F(OwnershipTest, NoPortPrivilegeRefuses) {
    ports.allowed = false;
    std::string reason;
    EXPECT_FALSE(linux_platform::checkOwnership(&reason));
    EXPECT_EQ(platform::stackPrivilege(), 3u);
    EXPECT_EQ(reason.rfind("iopl(3)", 0), 0u) << reason;
}

TEST_F(OwnershipTest, NoPhysicalMemoryRefuses) {
    fs::remove(physicalMemory());
    std::string reason;
    EXPECT_FALSE(linux_platform::checkOwnership(&reason));
    EXPECT_EQ(platform::stackPrivilege(), 3u);
    EXPECT_NE(reason.find(physicalMemory().string()), std::string::npos) << reason;
}

// What an ordinary user sees in sysfs: the 64-byte header only.
TEST_F(OwnershipTest, ConfigSpaceCutShortRefuses) {
    writeFile(sysfs() / "0000:00:00.0" / "config", configSpace(0x8086, 0x1237, 0x06, 64));
    EXPECT_FALSE(linux_platform::checkOwnership());
    EXPECT_EQ(platform::stackPrivilege(), 3u);
}

TEST_F(OwnershipTest, NoPciFunctionsRefuses) {
    settings.pciDevices = (folder.path() / "empty").string();
    fs::create_directory(settings.pciDevices);
    linux_platform::configure(settings);
    EXPECT_FALSE(linux_platform::checkOwnership());
    EXPECT_EQ(platform::stackPrivilege(), 3u);
}

TEST_F(OwnershipTest, CheckNeverWritesConfigSpace) {
    ASSERT_TRUE(linux_platform::checkOwnership());
    for (const FakeDevice& d : kFakeDevices)
        EXPECT_EQ(config(d.name), configSpace(d.vendor, d.device, d.baseClass)) << d.name;
}

}  // namespace
}  // namespace linux_test
