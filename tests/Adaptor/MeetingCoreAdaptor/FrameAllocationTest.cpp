// Steady camera frames through the video device adaptor allocate nothing: counted on the
// writing thread only (the started core has threads of its own that allocate when they like).
#include <gtest/gtest.h>

#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VideoDeviceAdaptor.h"
#include "tests/Adaptor/MeetingCoreAdaptor/AVDeviceFixture.h"
#include "tests/support/CountedAllocations.h"

namespace {

using FrameAllocationTest = avadaptortest::AVDeviceFixture;

TEST_F(FrameAllocationTest, SteadyFramesAllocateNothing) {
    Video({L"Front camera", L"Back camera"});
    for (uint64_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        auto adaptor = VideoDeviceAdaptor::initWithIndex(index);
        ASSERT_NE(nullptr, adaptor);
        std::vector<uint8_t> nv12(1280 * 720 * 3 / 2, 0x80);
        const uint64_t before = fakeav::Received().frames;
        zmtest::CountAllocations(true);
        for (int i = 0; i < 200; ++i)
            adaptor->writeVideoSample(i / 30.0, nv12.data(), nv12.size(), 1280, 720);
        zmtest::CountAllocations(false);
        EXPECT_EQ(0u, zmtest::Allocations());
        EXPECT_EQ(before + 200, fakeav::Received().frames);
    }
}

}  // namespace
