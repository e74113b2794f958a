#include "platform/metal/Metal.h"

#include <algorithm>
#include <cstring>

#include "platform/dispatch/Dispatch.h"
#include "platform/media/PixelBuffer.h"

namespace zmmetal {

size_t bytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::R8Unorm: return 1;
        case PixelFormat::RG8Unorm: return 2;
        case PixelFormat::RGBA8Unorm:
        case PixelFormat::BGRA8Unorm: return 4;
    }
    return 1;
}

namespace {
inline float unorm(uint8_t v) { return v * (1.0f / 255.0f); }
inline uint8_t toByte(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

std::mutex& libraryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, Kernel>& libraryKernels() {
    static std::map<std::string, Kernel> kernels;
    return kernels;
}
}  // namespace

Texture::~Texture() {
    if (m_owner) m_owner->unlockBaseAddress();
}

Float4 Texture::read(int x, int y) const {
    const uint8_t* p = row(y) + static_cast<size_t>(x) * bytesPerPixel(m_format);
    switch (m_format) {
        case PixelFormat::R8Unorm: return {unorm(p[0]), 0, 0, 1};
        case PixelFormat::RG8Unorm: return {unorm(p[0]), unorm(p[1]), 0, 1};
        case PixelFormat::RGBA8Unorm: return {unorm(p[0]), unorm(p[1]), unorm(p[2]), unorm(p[3])};
        case PixelFormat::BGRA8Unorm: return {unorm(p[2]), unorm(p[1]), unorm(p[0]), unorm(p[3])};
    }
    return {};
}

void Texture::write(const Float4& t, int x, int y) const {
    uint8_t* p = row(y) + static_cast<size_t>(x) * bytesPerPixel(m_format);
    switch (m_format) {
        case PixelFormat::R8Unorm: p[0] = toByte(t.r); break;
        case PixelFormat::RG8Unorm: p[0] = toByte(t.r); p[1] = toByte(t.g); break;
        case PixelFormat::RGBA8Unorm:
            p[0] = toByte(t.r); p[1] = toByte(t.g); p[2] = toByte(t.b); p[3] = toByte(t.a);
            break;
        case PixelFormat::BGRA8Unorm:
            p[0] = toByte(t.b); p[1] = toByte(t.g); p[2] = toByte(t.r); p[3] = toByte(t.a);
            break;
    }
}

Buffer::Buffer(const void* bytes, size_t length) : m_bytes(length) {
    if (bytes && length) std::memcpy(m_bytes.data(), bytes, length);
}

std::shared_ptr<Function> Library::newFunction(const std::string& name) const {
    auto it = m_kernels.find(name);
    if (it == m_kernels.end()) return nullptr;
    return std::make_shared<Function>(name, it->second);
}

std::shared_ptr<Device> Device::systemDefault() {
    static std::shared_ptr<Device> device = std::make_shared<Device>();
    return device;
}

void Device::registerKernel(const std::string& name, Kernel kernel) {
    std::lock_guard<std::mutex> lock(libraryMutex());
    libraryKernels()[name] = std::move(kernel);
}

std::shared_ptr<Library> Device::newDefaultLibrary() const {
    std::lock_guard<std::mutex> lock(libraryMutex());
    return std::make_shared<Library>(libraryKernels());
}

std::shared_ptr<ComputePipelineState> Device::newComputePipelineState(std::shared_ptr<Function> function) const {
    if (!function) return nullptr;
    return std::make_shared<ComputePipelineState>(std::move(function));
}

std::shared_ptr<CommandQueue> Device::newCommandQueue() {
    return std::make_shared<CommandQueue>(shared_from_this());
}

std::shared_ptr<Buffer> Device::newBuffer(const void* bytes, size_t length) const {
    return std::make_shared<Buffer>(bytes, length);
}

void Device::setDispatchObserver(std::function<void(const DispatchRecord&)> observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = std::move(observer);
}

void Device::notifyDispatch(const DispatchRecord& record) {
    std::function<void(const DispatchRecord&)> observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        observer = m_observer;
    }
    if (observer) observer(record);
}

void ComputeCommandEncoder::setComputePipelineState(std::shared_ptr<ComputePipelineState> pipeline) {
    m_pipeline = std::move(pipeline);
}

void ComputeCommandEncoder::setTexture(std::shared_ptr<Texture> texture, size_t index) {
    if (index < kSlotCount) m_arguments.textures[index] = std::move(texture);
}

void ComputeCommandEncoder::setBuffer(std::shared_ptr<Buffer> buffer, size_t index) {
    if (index < kSlotCount) m_arguments.buffers[index] = std::move(buffer);
}

void ComputeCommandEncoder::dispatchThreadgroups(Size groups, Size threads) {
    if (m_ended || !m_pipeline) return;
    if (!groups.width || !groups.height || !groups.depth || !threads.width || !threads.height || !threads.depth)
        return;
    m_owner->m_passes.push_back({m_pipeline, m_arguments, groups, threads});
}

void ComputeCommandEncoder::endEncoding() { m_ended = true; }

ComputeCommandEncoder& CommandBuffer::computeCommandEncoder() {
    m_encoder.reset(new ComputeCommandEncoder(this));
    return *m_encoder;
}

void CommandBuffer::addCompletedHandler(CompletedHandler handler) {
    if (handler) m_handlers.push_back(std::move(handler));
}

void CommandBuffer::commit() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_status != Status::NotEnqueued) return;
        m_status = Status::Committed;
    }
    m_queue->enqueue(shared_from_this());
}

void CommandBuffer::waitUntilCompleted() {
    if (m_queue->onCompletionThread()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_status != Status::Committed; });
}

CommandBuffer::Status CommandBuffer::status() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

void CommandBuffer::run() {
    for (const Pass& pass : m_passes) {
        m_queue->device().notifyDispatch({pass.pipeline->function().name(), pass.threadgroups, pass.threadsPerThreadgroup});
        const Kernel& kernel = pass.pipeline->function().kernel();
        const uint32_t width = pass.threadgroups.width * pass.threadsPerThreadgroup.width;
        const uint32_t rowsPerGroup = pass.threadsPerThreadgroup.height;
        // Bands of whole threadgroup rows, one per worker.
        const uint32_t workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        const uint32_t groupsPerBand = (pass.threadgroups.height + workers - 1) / workers;
        std::mutex doneMutex;
        std::condition_variable doneCv;
        uint32_t outstanding = 0;
        for (uint32_t g = 0; g < pass.threadgroups.height; g += groupsPerBand) {
            const uint32_t gEnd = std::min(pass.threadgroups.height, g + groupsPerBand);
            ThreadRange range{0, g * rowsPerGroup, width, gEnd * rowsPerGroup};
            auto work = [&, range] {
                kernel(pass.arguments, range);
                std::lock_guard<std::mutex> lock(doneMutex);
                if (--outstanding == 0) doneCv.notify_all();
            };
            {
                std::lock_guard<std::mutex> lock(doneMutex);
                ++outstanding;
            }
            if (gEnd == pass.threadgroups.height || !zmplatform::DispatchQueue::global().async(work)) work();
        }
        std::unique_lock<std::mutex> lock(doneMutex);
        doneCv.wait(lock, [&] { return outstanding == 0; });
    }
    auto handlers = std::move(m_handlers);
    m_handlers.clear();
    for (auto& handler : handlers) handler(*this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = Status::Completed;
    }
    m_done.notify_all();
    m_passes.clear();
}

CommandQueue::CommandQueue(std::shared_ptr<Device> device) : m_device(std::move(device)) {
    m_thread = std::thread(&CommandQueue::loop, m_core);
}

CommandQueue::~CommandQueue() {
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        m_core->closing = true;
    }
    m_core->wake.notify_all();
    if (onCompletionThread())
        m_thread.detach();  // the last owner let go inside a handler; the loop ends by itself
    else
        m_thread.join();
}

std::shared_ptr<CommandBuffer> CommandQueue::commandBuffer() {
    return std::shared_ptr<CommandBuffer>(new CommandBuffer(shared_from_this()));
}

void CommandQueue::enqueue(std::shared_ptr<CommandBuffer> buffer) {
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        m_core->pending.push_back(std::move(buffer));
    }
    m_core->wake.notify_all();
}

void CommandQueue::loop(std::shared_ptr<Core> core) {
    for (;;) {
        std::shared_ptr<CommandBuffer> next;
        {
            std::unique_lock<std::mutex> lock(core->mutex);
            core->wake.wait(lock, [&] { return core->closing || !core->pending.empty(); });
            if (core->pending.empty()) return;
            next = std::move(core->pending.front());
            core->pending.pop_front();
        }
        next->run();
        next.reset();  // may let the queue itself go
    }
}

std::shared_ptr<Texture> TextureCache::createTexture(const std::shared_ptr<zmmedia::PixelBuffer>& buffer,
                                                     PixelFormat format, int width, int height, size_t plane) const {
    if (!buffer || width <= 0 || height <= 0) return nullptr;
    const bool planar = buffer->isPlanar();
    if (planar ? plane >= buffer->planeCount() : plane != 0) return nullptr;
    const int planeWidth = planar ? buffer->planeWidth(plane) : buffer->width();
    const int planeHeight = planar ? buffer->planeHeight(plane) : buffer->height();
    const size_t bytesPerRow = planar ? buffer->planeBytesPerRow(plane) : buffer->bytesPerRow();
    if (width > planeWidth || height > planeHeight) return nullptr;
    if (static_cast<size_t>(width) * bytesPerPixel(format) > bytesPerRow) return nullptr;
    if (!buffer->lockBaseAddress()) return nullptr;
    uint8_t* base = planar ? buffer->planeBaseAddress(plane) : buffer->baseAddress();
    if (!base) {
        buffer->unlockBaseAddress();
        return nullptr;
    }
    std::shared_ptr<Texture> texture(new Texture());
    texture->m_owner = buffer;
    texture->m_base = base;
    texture->m_format = format;
    texture->m_width = width;
    texture->m_height = height;
    texture->m_bytesPerRow = bytesPerRow;
    return texture;
}

}  // namespace zmmetal
