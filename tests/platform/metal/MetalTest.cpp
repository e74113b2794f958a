#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/media/PixelBuffer.h"
#include "platform/metal/Metal.h"

using namespace zmmetal;
using zmmedia::PixelBuffer;

namespace {

// Adds 1 to every texel of slot 0 (R8) the kernel is run for, within the texture.
void countKernel(const KernelArguments& args, const ThreadRange& r) {
    const Texture& t = *args.textures[0];
    for (uint32_t y = r.y0; y < r.y1 && y < static_cast<uint32_t>(t.height()); ++y)
        for (uint32_t x = r.x0; x < r.x1 && x < static_cast<uint32_t>(t.width()); ++x) ++t.row(y)[x];
}

struct MetalTest : ::testing::Test {
    void SetUp() override {
        Device::registerKernel("count", countKernel);
        device = Device::systemDefault();
        pipeline = device->newComputePipelineState(device->newDefaultLibrary()->newFunction("count"));
        queue = device->newCommandQueue();
    }
    std::shared_ptr<Device> device;
    std::shared_ptr<ComputePipelineState> pipeline;
    std::shared_ptr<CommandQueue> queue;
    TextureCache cache{Device::systemDefault()};
};

TEST_F(MetalTest, RunsEveryThreadOfTheGivenThreadgroupsOnceAndNoOther) {
    ASSERT_TRUE(pipeline);
    EXPECT_FALSE(device->newDefaultLibrary()->newFunction("no such kernel"));
    struct Case {
        Size groups, threads;
    };
    // 64 x 48 buffer: whole cover, part cover (only those texels), odd groups.
    for (const Case& c : {Case{{4, 3, 1}, {16, 16, 1}}, Case{{3, 5, 1}, {8, 4, 1}}, Case{{64, 16, 1}, {1, 1, 1}}}) {
        auto buffer = PixelBuffer::Create(64, 48, zmmedia::kPixelFormat420PlanarFullRange);
        auto texture = cache.createTexture(buffer, PixelFormat::R8Unorm, 64, 48, 0);
        ASSERT_TRUE(texture);
        std::vector<DispatchRecord> seen;
        device->setDispatchObserver([&](const DispatchRecord& r) { seen.push_back(r); });
        auto commands = queue->commandBuffer();
        auto& encoder = commands->computeCommandEncoder();
        encoder.setComputePipelineState(pipeline);
        encoder.setTexture(texture, 0);
        encoder.dispatchThreadgroups(c.groups, c.threads);
        encoder.endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
        device->setDispatchObserver(nullptr);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kernel, "count");
        EXPECT_EQ(seen[0].threadgroups, c.groups);
        EXPECT_EQ(seen[0].threadsPerThreadgroup, c.threads);
        // The texture is the plane itself: what the kernel wrote is in the buffer.
        ASSERT_TRUE(buffer->lockBaseAddress());
        const uint32_t w = c.groups.width * c.threads.width, h = c.groups.height * c.threads.height;
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                ASSERT_EQ(buffer->planeBaseAddress(0)[y * buffer->planeBytesPerRow(0) + x], (x < w && y < h) ? 1 : 0)
                    << x << "," << y;
        buffer->unlockBaseAddress();
    }
}

TEST_F(MetalTest, CompletionHandlersRunInCommitOrderOnTheCompletionThread) {
    std::vector<int> order;
    std::atomic<bool> offCaller{true};
    const auto caller = std::this_thread::get_id();
    std::vector<std::shared_ptr<CommandBuffer>> buffers;
    for (int i = 0; i < 5; ++i) {
        auto commands = queue->commandBuffer();
        commands->addCompletedHandler([&, i](CommandBuffer& b) {
            if (std::this_thread::get_id() == caller) offCaller = false;
            b.waitUntilCompleted();  // returns at once on the completion thread
            order.push_back(i);
        });
        commands->commit();
        commands->commit();  // ignored
        buffers.push_back(commands);
    }
    buffers.back()->waitUntilCompleted();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(offCaller);
    for (auto& b : buffers) EXPECT_EQ(b->status(), CommandBuffer::Status::Completed);
}

TEST_F(MetalTest, QueueLetGoInsideItsOwnHandlerDoesNotHang) {
    std::atomic<bool> ran{false};
    auto commands = queue->commandBuffer();
    commands->addCompletedHandler([&](CommandBuffer&) { ran = true; });
    commands->commit();
    queue.reset();  // the committed buffer holds the last reference
    commands->waitUntilCompleted();
    commands.reset();
    EXPECT_TRUE(ran);
}

TEST_F(MetalTest, TexturesOverPlanesAreRefusedWhenThePlaneIsTooSmall) {
    auto nv12 = PixelBuffer::Create(64, 48, zmmedia::kPixelFormat420BiPlanarFullRange);
    auto bgra = PixelBuffer::Create(64, 48, zmmedia::kPixelFormat32BGRA);
    struct Case {
        std::shared_ptr<PixelBuffer> buffer;
        PixelFormat format;
        int width, height;
        size_t plane;
        bool made;
    };
    for (const Case& c : {Case{nv12, PixelFormat::R8Unorm, 64, 48, 0, true}, Case{nv12, PixelFormat::RG8Unorm, 32, 24, 1, true},
                          Case{nv12, PixelFormat::RG8Unorm, 32, 25, 1, false}, Case{nv12, PixelFormat::R8Unorm, 65, 48, 0, false},
                          Case{nv12, PixelFormat::R8Unorm, 64, 48, 2, false}, Case{bgra, PixelFormat::RGBA8Unorm, 64, 48, 0, true},
                          Case{bgra, PixelFormat::RGBA8Unorm, 64, 48, 1, false}, Case{nullptr, PixelFormat::R8Unorm, 1, 1, 0, false}}) {
        auto texture = cache.createTexture(c.buffer, c.format, c.width, c.height, c.plane);
        EXPECT_EQ(texture != nullptr, c.made) << c.width << "x" << c.height << " plane " << c.plane;
    }
    // A texture keeps its buffer locked while it lives.
    auto texture = cache.createTexture(bgra, PixelFormat::BGRA8Unorm, 64, 48, 0);
    EXPECT_TRUE(bgra->locked());
    texture->write({1.0f, 0.5f, 0.0f, 1.0f}, 3, 2);
    EXPECT_EQ(texture->row(2)[12], 0);    // B
    EXPECT_EQ(texture->row(2)[14], 255);  // R
    texture.reset();
    EXPECT_FALSE(bgra->locked());
}

}  // namespace
