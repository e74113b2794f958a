#include "extension/MetalShaderManager.h"

#include <cstring>

#include "extension/ExtensionLog.h"

namespace zmext {

using zmmedia::PixelBuffer;
using zmmetal::PixelFormat;

std::shared_ptr<MetalShaderManager> MetalShaderManager::create() {
    std::shared_ptr<MetalShaderManager> manager(new MetalShaderManager());
    manager->setupPipeline();
    manager->setConvertMatrix();
    return manager;
}

MetalShaderManager::~MetalShaderManager() = default;

void MetalShaderManager::setupPipeline() {
    registerExtensionKernels();
    m_device = zmmetal::Device::systemDefault();
    auto library = m_device->newDefaultLibrary();
    m_nv12PipelineState = m_device->newComputePipelineState(library->newFunction(kNv12Kernel));
    m_rgbaPipelineState = m_device->newComputePipelineState(library->newFunction(kRgbaKernel));
    m_yuv420pPipelineState = m_device->newComputePipelineState(library->newFunction(kYuv420pKernel));
    m_commandQueue = m_device->newCommandQueue();
    m_textureCache = std::make_unique<zmmetal::TextureCache>(m_device);
}

void MetalShaderManager::setConvertMatrix() {
    m_sdtvFullRangeConvertMatrix = m_device->newBuffer(kSdtvFullRangeConvertMatrix.data(), sizeof kSdtvFullRangeConvertMatrix);
    m_hdtvConvertMatrix = m_device->newBuffer(kHdtvConvertMatrix.data(), sizeof kHdtvConvertMatrix);
}

void MetalShaderManager::setDelegate(std::weak_ptr<MetalShaderDelegate> delegate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delegate = std::move(delegate);
}

double MetalShaderManager::width() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_width;
}

double MetalShaderManager::height() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_height;
}

void MetalShaderManager::waitUntilPassesCompleted() {
    std::shared_ptr<zmmetal::CommandBuffer> last;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        last = m_lastCommandBuffer.lock();
    }
    if (last) last->waitUntilCompleted();  // the queue runs buffers in commit order
}

void MetalShaderManager::updateSize(int32_t rotate) {
    m_sizeChange = false;
    double w = m_sourceTexture->width(), h = m_sourceTexture->height();
    if (rotate == 90 || rotate == 270) std::swap(w, h);
    if (w != m_width || h != m_height) {
        m_width = w;
        m_height = h;
        m_sizeChange = true;
    }
}

void MetalShaderManager::initOutTexture() {
    if (!m_sizeChange && m_outTextures[0]) return;
    m_outTextures = {};
    m_outPixelBuffers = {};
    m_nextOutput = 0;
    extensionLog("初始化输出纹理initOutTexture，width = %f, height = %f", m_width, m_height);
    const int w = static_cast<int>(m_width), h = static_cast<int>(m_height);
    for (size_t i = 0; i < kOutputBufferCount; ++i) {
        auto buffer = PixelBuffer::Create(w, h, zmmedia::kPixelFormat32BGRA);
        auto texture = m_textureCache->createTexture(buffer, PixelFormat::BGRA8Unorm, w, h, 0);
        if (!texture) {
            m_outTextures = {};
            m_outPixelBuffers = {};
            return;
        }
        m_outPixelBuffers[i] = std::move(buffer);
        m_outTextures[i] = std::move(texture);
    }
}

std::shared_ptr<zmmetal::Buffer> MetalShaderManager::convertMatrixFor(const PixelBuffer& image) {
    if (!m_colorAttachment) m_colorAttachment = image.attachment(zmmedia::kYCbCrMatrixKey);
    if (m_colorAttachment && *m_colorAttachment == zmmedia::kYCbCrMatrix601) return m_sdtvFullRangeConvertMatrix;
    return m_hdtvConvertMatrix;
}

bool MetalShaderManager::setTextureWithBuffer(std::shared_ptr<zmmedia::SampleBuffer> sampleBuffer, int32_t rotate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!sampleBuffer || !sampleBuffer->imageBuffer()) {
        extensionLog("MetalShaderManager: sample without an image buffer dropped");
        return false;
    }
    if (rotate != 0 && rotate != 90 && rotate != 180 && rotate != 270) rotate = 0;
    const std::shared_ptr<PixelBuffer>& image = sampleBuffer->imageBuffer();
    const uint32_t format = image->pixelFormat();
    const int w = image->width(), h = image->height();
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || (w % 2) || (h % 2)) {
        extensionLog("MetalShaderManager: sample of %d x %d dropped", w, h);
        return false;
    }

    // Source textures as the format's kernel binds them.
    std::shared_ptr<zmmetal::ComputePipelineState> pipeline;
    std::array<std::shared_ptr<zmmetal::Texture>, 3> sources;
    size_t sourceCount = 0, outputSlot = 0, rotationSlot = 0;
    bool ycbcr = false;
    switch (format) {
        case zmmedia::kPixelFormat32BGRA:
            pipeline = m_rgbaPipelineState;
            sources[0] = m_textureCache->createTexture(image, PixelFormat::RGBA8Unorm, w, h, 0);
            sourceCount = 1, rotationSlot = 0, outputSlot = 1;
            break;
        case zmmedia::kPixelFormat420BiPlanarFullRange:
            pipeline = m_nv12PipelineState;
            sources[0] = m_textureCache->createTexture(image, PixelFormat::R8Unorm, w, h, 0);
            sources[1] = m_textureCache->createTexture(image, PixelFormat::RG8Unorm, w / 2, h / 2, 1);
            sourceCount = 2, rotationSlot = 1, outputSlot = 2, ycbcr = true;
            break;
        case zmmedia::kPixelFormat420PlanarFullRange:
            pipeline = m_yuv420pPipelineState;
            sources[0] = m_textureCache->createTexture(image, PixelFormat::R8Unorm, w, h, 0);
            sources[1] = m_textureCache->createTexture(image, PixelFormat::R8Unorm, w / 2, h / 2, 1);
            sources[2] = m_textureCache->createTexture(image, PixelFormat::R8Unorm, w / 2, h / 2, 2);
            sourceCount = 3, rotationSlot = 1, outputSlot = 3, ycbcr = true;
            break;
        default:
            if (m_loggedFormats.insert(format).second)
                extensionLog("MetalShaderManager: pixel format 0x%08x has no kernel, its samples are dropped", format);
            return false;
    }
    if (!pipeline) return false;
    for (size_t i = 0; i < sourceCount; ++i) {
        if (!sources[i]) {
            extensionLog("MetalShaderManager: planes of the %d x %d sample are too small, dropped", w, h);
            return false;
        }
    }
    m_sourceTexture = sources[0];
    updateSize(rotate);
    initOutTexture();
    if (!m_outTextures[0]) {
        extensionLog("MetalShaderManager: no output for %f x %f", m_width, m_height);
        return false;
    }
    const size_t out = m_nextOutput;
    m_nextOutput = (m_nextOutput + 1) % kOutputBufferCount;

    auto commandBuffer = m_commandQueue->commandBuffer();
    auto& encoder = commandBuffer->computeCommandEncoder();
    encoder.setComputePipelineState(pipeline);
    for (size_t i = 0; i < sourceCount; ++i) encoder.setTexture(sources[i], i);
    encoder.setTexture(m_outTextures[out], outputSlot);
    if (ycbcr) encoder.setBuffer(convertMatrixFor(*image), 0);
    int32_t last = 0;
    if (m_rotateBuffer) std::memcpy(&last, m_rotateBuffer->contents(), sizeof last);
    if (m_sizeChange || !m_rotateBuffer || last != rotate) m_rotateBuffer = m_device->newBuffer(&rotate, sizeof rotate);
    encoder.setBuffer(m_rotateBuffer, rotationSlot);

    auto threadgroupSide = [](int side) -> uint32_t {
        for (uint32_t s : {16u, 8u, 4u, 2u})
            if (side % s == 0) return s;
        return 1;
    };
    const uint32_t tw = threadgroupSide(m_sourceTexture->width()), th = threadgroupSide(m_sourceTexture->height());
    encoder.dispatchThreadgroups({m_sourceTexture->width() / tw, m_sourceTexture->height() / th, 1}, {tw, th, 1});
    encoder.endEncoding();

    // The handler gets the output this pass wrote, and the sample stays alive until it has run.
    std::weak_ptr<MetalShaderManager> weakSelf = weak_from_this();
    std::shared_ptr<PixelBuffer> output = m_outPixelBuffers[out];
    commandBuffer->addCompletedHandler([weakSelf, sampleBuffer, output](zmmetal::CommandBuffer&) {
        auto self = weakSelf.lock();
        if (!self) return;
        std::shared_ptr<MetalShaderDelegate> delegate;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            delegate = self->m_delegate.lock();
        }
        if (delegate) delegate->metalShaderResult(sampleBuffer, output);
    });
    commandBuffer->commit();
    m_lastCommandBuffer = commandBuffer;
    return true;
}

}  // namespace zmext
