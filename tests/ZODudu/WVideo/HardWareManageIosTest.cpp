#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZODudu/WVideo/HardWareManageIos.h"
#include "platform/video/PlatformInfo.h"

namespace {

using zbutil::CHardWareManageIos;
using zbutil::DeviceHwParam;

class GetIosInfoTest : public ::testing::Test {
protected:
    void TearDown() override { zmplatform::PlatformInfo::shared().reset(); }
};

TEST_F(GetIosInfoTest, FillsVersionAndModelFromThePlatform) {
    zmplatform::PlatformInfo::shared().setSystemVersion("17.2");
    zmplatform::PlatformInfo::shared().setMachineModel("iPhone10,3");
    DeviceHwParam param;
    std::memset(&param, 'x', sizeof(param));
    param.szVendor[0] = 'A';
    CHardWareManageIos().GetIosInfo(&param);
    EXPECT_STREQ(param.szSystemVersion, "17.2");
    EXPECT_STREQ(param.szDeviceModel, "iPhone10,3");
    // The other fields are not the reader's.
    EXPECT_EQ(param.szVendor[0], 'A');
    EXPECT_EQ(param.szPlatform[15], 'x');
    CHardWareManageIos().GetIosInfo(nullptr);
}

TEST_F(GetIosInfoTest, LongTextsAreCutToTheirFields) {
    const std::string longText(100, 'v');
    zmplatform::PlatformInfo::shared().setSystemVersion(longText);
    zmplatform::PlatformInfo::shared().setMachineModel(longText);
    DeviceHwParam param{};
    CHardWareManageIos().GetIosInfo(&param);
    EXPECT_EQ(std::string(param.szSystemVersion), std::string(63, 'v'));
    EXPECT_EQ(std::string(param.szDeviceModel), std::string(63, 'v'));
}

TEST_F(GetIosInfoTest, DefaultsNameThisMachine) {
    DeviceHwParam param{};
    CHardWareManageIos().GetIosInfo(&param);
    EXPECT_EQ(std::string(param.szDeviceModel), zmplatform::PlatformInfo::shared().machineModel());
    EXPECT_FALSE(std::string(param.szDeviceModel).empty());
}

}  // namespace
