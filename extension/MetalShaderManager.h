// Turns each screen sample into an upright 32-bit BGRA picture for the H.264 encoder with one
// compute pass: 32-bit BGRA, full-range 4:2:0 bi-planar ('420f') or three-plane ('f420') in;
// the rotation (degrees counterclockwise: 0, 90, 180, 270; anything else counts as 0) applied;
// the output of the source's size, sides exchanged for 90 and 270.
//
// The output is stored with the picture's bottom row first: the encoder puts rows on the wire as
// they lie in memory and the wire carries the picture bottom row first, as every viewer expects.
//
// Three output buffers are used in turn, so a pass never writes into the picture the encoder may
// still be reading from the pass before; they are remade when the output size changes.
//
// The YCbCr matrix: the first YCbCr sample carrying a matrix attachment fixes it for the life of
// the converter; BT.601 selects the full-range BT.601 matrix, anything else (BT.709, BT.2020, or
// none yet) the BT.709 one.
//
// Samples that cannot be converted (no image buffer, a side that is zero, odd or over 16384,
// planes smaller than the format needs, another pixel format) get no pass and no delegate call;
// the line logged says why (another pixel format: once per format).
//
// Threads and locks: setTextureWithBuffer may be called from any thread; it holds m_mutex for
// the whole preparation and commit of a pass (the encoder calls it under its own lock: encoder
// lock, then this one). The delegate is called on the compute device's completion thread with no
// lock of this class held; it may call back into the converter. A converter let go before its
// pass completes calls no delegate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/media/PixelBuffer.h"
#include "platform/metal/Metal.h"

namespace zmext {

class MetalShaderDelegate {
public:
    virtual ~MetalShaderDelegate() = default;
    virtual void metalShaderResult(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer,
                                   const std::shared_ptr<zmmedia::PixelBuffer>& pixelBuffer) = 0;
};

// The kernels' names in the device's default library.
constexpr const char* kNv12Kernel = "nv12MirrorUpsideDown";
constexpr const char* kRgbaKernel = "rgbaMirrorUpsideDown";
constexpr const char* kYuv420pKernel = "yuv420pMirrorUpsideDown";

// The YCbCr-to-RGB matrices, 3 x 3 floats by columns (Y, Cb, Cr), each column padded to 4 floats.
// The kernels take luma as is under a matrix whose luma factor is 1, and less 16/255 under one
// whose factor is above 1 (a video-range scale); chroma less 128/255.
constexpr std::array<float, 12> kSdtvFullRangeConvertMatrix{1, 1, 1, 0, 0, -0.343f, 1.765f, 0, 1.4f, -0.711f, 0, 0};
constexpr std::array<float, 12> kHdtvConvertMatrix{1.164f, 1.164f, 1.164f, 0, 0, -0.213f, 2.112f, 0, 1.793f, -0.533f, 0, 0};

// Puts the three kernels into the device's default library (idempotent).
void registerExtensionKernels();

class MetalShaderManager : public std::enable_shared_from_this<MetalShaderManager> {
public:
    static constexpr size_t kOutputBufferCount = 3;
    static constexpr int kMaxSide = 16384;

    static std::shared_ptr<MetalShaderManager> create();
    ~MetalShaderManager();

    void setDelegate(std::weak_ptr<MetalShaderDelegate> delegate);
    // Commits one pass; false (and no delegate call) when the sample cannot be converted.
    // Returns before the pass has run.
    bool setTextureWithBuffer(std::shared_ptr<zmmedia::SampleBuffer> sampleBuffer, int32_t rotate);

    // Returns once every pass committed so far has called its delegate (at once on the compute
    // device's completion thread). Takes the lock only to find the last pass.
    void waitUntilPassesCompleted();

    // The current output size (0 x 0 before the first frame).
    double width() const;
    double height() const;

private:
    MetalShaderManager() = default;
    void setupPipeline();
    void setConvertMatrix();
    void updateSize(int32_t rotate);
    void initOutTexture();
    std::shared_ptr<zmmetal::Buffer> convertMatrixFor(const zmmedia::PixelBuffer& image);

    std::shared_ptr<zmmetal::Device> m_device;
    std::shared_ptr<zmmetal::ComputePipelineState> m_nv12PipelineState, m_rgbaPipelineState, m_yuv420pPipelineState;
    std::shared_ptr<zmmetal::Buffer> m_sdtvFullRangeConvertMatrix, m_hdtvConvertMatrix;
    std::shared_ptr<zmmetal::CommandQueue> m_commandQueue;
    std::unique_ptr<zmmetal::TextureCache> m_textureCache;

    mutable std::mutex m_mutex;  // everything below
    std::shared_ptr<zmmetal::Buffer> m_rotateBuffer;
    std::shared_ptr<zmmetal::Texture> m_sourceTexture;
    std::array<std::shared_ptr<zmmedia::PixelBuffer>, kOutputBufferCount> m_outPixelBuffers;
    std::array<std::shared_ptr<zmmetal::Texture>, kOutputBufferCount> m_outTextures;
    size_t m_nextOutput = 0;
    double m_width = 0, m_height = 0;
    bool m_sizeChange = false;
    std::optional<std::string> m_colorAttachment;
    std::set<uint32_t> m_loggedFormats;
    std::weak_ptr<MetalShaderDelegate> m_delegate;
    std::weak_ptr<zmmetal::CommandBuffer> m_lastCommandBuffer;
};

}  // namespace zmext
