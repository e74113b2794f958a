// Test helpers of the session-layer suites: a recording fake of the socket layer's send
// calls, a real buffer pool, and owning handles for pooled buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framecore/framework/MemoryAllocator.h"
#include "framecore/sessionmanager/SessionNetworkClient.h"

struct FakeSend {
    std::string call;  // "TCP_Send", "TCP_SendOOB" or "UDP_Send"
    uint32_t socket = 0;
    std::vector<uint8_t> bytes;
    uint32_t ip = 0;
    uint16_t port = 0;
};

// Records every send and answers with a scripted socket-layer result.
class FakeSessionNetwork : public zmsession::ISessionNetwork {
public:
    uint32_t result = WNET_OK;
    std::vector<FakeSend> sends;

    uint32_t TCP_Send(uint32_t id, const char* data, int32_t length) override {
        return Record("TCP_Send", id, data, length, 0, 0);
    }
    uint32_t TCP_SendOOB(uint32_t id, const char* data, int32_t length) override {
        return Record("TCP_SendOOB", id, data, length, 0, 0);
    }
    uint32_t UDP_Send(uint32_t id, const char* data, int32_t length, uint32_t ip, uint16_t port) override {
        return Record("UDP_Send", id, data, length, ip, port);
    }

private:
    uint32_t Record(const char* call, uint32_t id, const char* data, int32_t length, uint32_t ip, uint16_t port) {
        FakeSend s;
        s.call = call;
        s.socket = id;
        s.bytes.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
        s.ip = ip;
        s.port = port;
        sends.push_back(std::move(s));
        return result;
    }
};

// The framework's buffer pool, 128 bytes to 128 kB (or up to maxSize).
class TestPool {
public:
    explicit TestPool(uint32_t maxSize = 0x20000) {
        m_pool = new CMemoryAllocator;
        m_pool->NonDelegatingAddRef();
        m_pool->Init2(128, maxSize, 2);
        m_pool->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_alloc));
    }
    ~TestPool() {
        m_alloc->Release();
        m_pool->NonDelegatingRelease();
    }
    TestPool(const TestPool&) = delete;
    TestPool& operator=(const TestPool&) = delete;
    IMemoryAllocator* get() const { return m_alloc; }

private:
    CMemoryAllocator* m_pool = nullptr;
    IMemoryAllocator* m_alloc = nullptr;
};

struct BufferRelease {
    void operator()(IWBuffer* b) const {
        if (b) b->Release();
    }
};
using BufPtr = std::unique_ptr<IWBuffer, BufferRelease>;

inline std::vector<uint8_t> Bytes(IWBuffer* b) {
    if (!b) return {};
    return std::vector<uint8_t>(b->Buffer(), b->Buffer() + b->DataLen());
}
