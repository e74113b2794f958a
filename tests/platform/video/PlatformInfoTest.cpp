#include <gtest/gtest.h>

#include <sys/utsname.h>

#include "platform/video/PlatformInfo.h"

namespace {

using zmplatform::DeviceIdiom;
using zmplatform::PlatformInfo;
using zmplatform::ScreenRect;

TEST(PlatformInfo, VersionIdIsReadFromOsReleaseText) {
    const struct {
        const char* text;
        const char* version;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "12"},
        {"VERSION_ID=22.04", "22.04"},
        {"VERSION_ID='3.19.1'\r\n", "3.19.1"},
        {"  VERSION_ID=\"1\\\"2\"  # comment", "1\"2"},
        {"PRETTY_VERSION_ID=9\nVERSION=\"12 (bookworm)\"\n", ""},
        {"VERSION_ID=1\nVERSION_ID=2\n", "2"},
        {"VERSION_ID=\"unterminated", "unterminated"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlatformInfo::VersionIdFromOsRelease(c.text), c.version);
    }
}

class PlatformInfoTest : public ::testing::Test {
protected:
    void TearDown() override { PlatformInfo::shared().reset(); }
};

TEST_F(PlatformInfoTest, DefaultsDescribeThisMachine) {
    PlatformInfo& info = PlatformInfo::shared();
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(info.machineModel(), names.machine);
    EXPECT_EQ(info.screenScale(), 1.0);
    EXPECT_EQ(info.bounds(), (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(info.nativeBounds(), (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(info.idiom(), DeviceIdiom::Desktop);
}

TEST_F(PlatformInfoTest, TestsSetTheDescriptionAndResetRestoresIt) {
    PlatformInfo& info = PlatformInfo::shared();
    const std::string model = info.machineModel();
    const std::string version = info.systemVersion();
    info.setSystemVersion("17.2");
    info.setMachineModel("iPhone10,3");
    info.setScreenScale(3);
    info.setBounds(ScreenRect{0, 0, 375, 812});
    info.setIdiom(DeviceIdiom::Phone);
    EXPECT_EQ(info.systemVersion(), "17.2");
    EXPECT_EQ(info.machineModel(), "iPhone10,3");
    // Native bounds follow bounds and scale until set apart.
    EXPECT_EQ(info.nativeBounds(), (ScreenRect{0, 0, 1125, 2436}));
    info.setNativeBounds(ScreenRect{0, 0, 1080, 2340});
    info.setScreenScale(2);
    EXPECT_EQ(info.nativeBounds(), (ScreenRect{0, 0, 1080, 2340}));
    EXPECT_EQ(info.idiom(), DeviceIdiom::Phone);

    info.reset();
    EXPECT_EQ(info.systemVersion(), version);
    EXPECT_EQ(info.machineModel(), model);
    EXPECT_EQ(info.nativeBounds(), (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(info.idiom(), DeviceIdiom::Desktop);
}

}  // namespace
