// A compute device without a GPU. Kernels are C++ functions registered by name in the default
// library; a pipeline holds one. A command buffer records compute passes (pipeline, texture and
// buffer slots, threadgroups) and, once committed, runs them in commit order on its queue's
// completion thread, each dispatch split over the worker pool by rows of threadgroups; then it
// calls its completion handlers on that thread.
//
// A kernel is called for a rectangle of thread positions made of whole threadgroups, so it runs
// exactly the threads of the threadgroups it is given and no others; it checks its own texture
// bounds as a GPU kernel must.
//
// Textures made by the texture cache are views of a pixel buffer's plane: no copy, the buffer is
// kept alive and locked for as long as the texture lives.
//
// Locks: CommandQueue has one mutex (its list of committed buffers), a CommandBuffer one (its status); Device has one (the dispatch
// observer). Neither is held while a kernel, a completion handler or the observer runs.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zmmedia {
class PixelBuffer;
}

namespace zmmetal {

enum class PixelFormat { R8Unorm, RG8Unorm, RGBA8Unorm, BGRA8Unorm };
size_t bytesPerPixel(PixelFormat format);

struct Size {
    uint32_t width = 1, height = 1, depth = 1;
    bool operator==(const Size&) const = default;
};

// A texel as the shader sees it: channels r, g, b, a in 0..1.
struct Float4 {
    float r = 0, g = 0, b = 0, a = 1;
};

class Texture {
public:
    ~Texture();
    PixelFormat pixelFormat() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t bytesPerRow() const { return m_bytesPerRow; }
    uint8_t* row(int y) const { return m_base + static_cast<size_t>(y) * m_bytesPerRow; }
    // Normalised read and write by the texture's channel order (missing channels read 0, a 1).
    Float4 read(int x, int y) const;
    void write(const Float4& texel, int x, int y) const;

private:
    friend class TextureCache;
    Texture() = default;
    std::shared_ptr<zmmedia::PixelBuffer> m_owner;
    uint8_t* m_base = nullptr;
    PixelFormat m_format = PixelFormat::R8Unorm;
    int m_width = 0, m_height = 0;
    size_t m_bytesPerRow = 0;
};

class Buffer {
public:
    Buffer(const void* bytes, size_t length);
    void* contents() { return m_bytes.data(); }
    const void* contents() const { return m_bytes.data(); }
    size_t length() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

constexpr size_t kSlotCount = 8;
struct KernelArguments {
    std::array<std::shared_ptr<Texture>, kSlotCount> textures;
    std::array<std::shared_ptr<Buffer>, kSlotCount> buffers;
};
// Thread positions x0 <= x < x1, y0 <= y < y1.
struct ThreadRange {
    uint32_t x0, y0, x1, y1;
};
using Kernel = std::function<void(const KernelArguments&, const ThreadRange&)>;

class Function {
public:
    Function(std::string name, Kernel kernel) : m_name(std::move(name)), m_kernel(std::move(kernel)) {}
    const std::string& name() const { return m_name; }
    const Kernel& kernel() const { return m_kernel; }

private:
    std::string m_name;
    Kernel m_kernel;
};

class Library {
public:
    explicit Library(std::map<std::string, Kernel> kernels) : m_kernels(std::move(kernels)) {}
    // Null when the library has no kernel of that name.
    std::shared_ptr<Function> newFunction(const std::string& name) const;

private:
    std::map<std::string, Kernel> m_kernels;
};

class ComputePipelineState {
public:
    explicit ComputePipelineState(std::shared_ptr<Function> function) : m_function(std::move(function)) {}
    const Function& function() const { return *m_function; }

private:
    std::shared_ptr<Function> m_function;
};

// What one dispatch ran, for those watching the device.
struct DispatchRecord {
    std::string kernel;
    Size threadgroups;
    Size threadsPerThreadgroup;
};

class CommandQueue;

class Device : public std::enable_shared_from_this<Device> {
public:
    static std::shared_ptr<Device> systemDefault();
    // Adds a kernel to the default library (a later one of the same name replaces it).
    static void registerKernel(const std::string& name, Kernel kernel);

    std::shared_ptr<Library> newDefaultLibrary() const;
    // Null for a null function.
    std::shared_ptr<ComputePipelineState> newComputePipelineState(std::shared_ptr<Function> function) const;
    std::shared_ptr<CommandQueue> newCommandQueue();
    std::shared_ptr<Buffer> newBuffer(const void* bytes, size_t length) const;

    // Called on the completion thread before each dispatch runs; empty to stop.
    void setDispatchObserver(std::function<void(const DispatchRecord&)> observer);
    void notifyDispatch(const DispatchRecord& record);

private:
    std::mutex m_mutex;
    std::function<void(const DispatchRecord&)> m_observer;
};

class CommandBuffer;

class ComputeCommandEncoder {
public:
    void setComputePipelineState(std::shared_ptr<ComputePipelineState> pipeline);
    void setTexture(std::shared_ptr<Texture> texture, size_t index);
    void setBuffer(std::shared_ptr<Buffer> buffer, size_t index);
    // Records one dispatch with the current pipeline and slots; ignored without a pipeline or
    // with a zero side.
    void dispatchThreadgroups(Size threadgroups, Size threadsPerThreadgroup);
    void endEncoding();

private:
    friend class CommandBuffer;
    explicit ComputeCommandEncoder(CommandBuffer* owner) : m_owner(owner) {}
    CommandBuffer* m_owner;
    std::shared_ptr<ComputePipelineState> m_pipeline;
    KernelArguments m_arguments;
    bool m_ended = false;
};

class CommandBuffer : public std::enable_shared_from_this<CommandBuffer> {
public:
    enum class Status { NotEnqueued, Committed, Completed };
    using CompletedHandler = std::function<void(CommandBuffer&)>;

    // One encoder at a time; the one handed out before must have ended.
    ComputeCommandEncoder& computeCommandEncoder();
    void addCompletedHandler(CompletedHandler handler);
    // Hands the buffer to its queue; a second commit is ignored.
    void commit();
    // Returns once the handlers have run; at once when not committed or on the completion thread.
    void waitUntilCompleted();
    Status status() const;

private:
    friend class CommandQueue;
    friend class ComputeCommandEncoder;
    struct Pass {
        std::shared_ptr<ComputePipelineState> pipeline;
        KernelArguments arguments;
        Size threadgroups, threadsPerThreadgroup;
    };
    explicit CommandBuffer(std::shared_ptr<CommandQueue> queue) : m_queue(std::move(queue)) {}
    void run();

    std::shared_ptr<CommandQueue> m_queue;
    std::unique_ptr<ComputeCommandEncoder> m_encoder;
    std::vector<Pass> m_passes;
    std::vector<CompletedHandler> m_handlers;
    mutable std::mutex m_mutex;  // guards m_status; taken after the queue's, never around a call out
    std::condition_variable m_done;
    Status m_status = Status::NotEnqueued;
};

class CommandQueue : public std::enable_shared_from_this<CommandQueue> {
public:
    explicit CommandQueue(std::shared_ptr<Device> device);
    ~CommandQueue();
    std::shared_ptr<CommandBuffer> commandBuffer();
    Device& device() { return *m_device; }
    bool onCompletionThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    friend class CommandBuffer;
    // What the completion thread shares with the queue; it outlives a queue let go on that thread.
    struct Core {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::shared_ptr<CommandBuffer>> pending;
        bool closing = false;
    };
    void enqueue(std::shared_ptr<CommandBuffer> buffer);
    static void loop(std::shared_ptr<Core> core);

    std::shared_ptr<Device> m_device;
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
    std::thread m_thread;
};

// Textures over pixel buffers, without copies.
class TextureCache {
public:
    explicit TextureCache(std::shared_ptr<Device> device) : m_device(std::move(device)) {}
    // A texture over plane `plane` of the buffer (0 for a packed one) of width × height texels
    // of the format; null when the plane is missing or smaller than that.
    std::shared_ptr<Texture> createTexture(const std::shared_ptr<zmmedia::PixelBuffer>& buffer,
                                           PixelFormat format, int width, int height, size_t plane) const;

private:
    std::shared_ptr<Device> m_device;
};

}  // namespace zmmetal
