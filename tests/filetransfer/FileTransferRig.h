// Transfers against the fake file server over the in-process session pair: the rig owns the
// client's session manager, the server on its own thread and a buffer pool, and records the
// events a transfer reports (on the transfer's thread).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "filetransfer/FileSenderReceiver.h"
#include "framecore/framework/MemoryAllocator.h"
#include "tests/filetransfer/FileChannelRig.h"
#include "tests/peers/filetransfer/FakeFileServer.h"
#include "tests/support/TestSupport.h"

namespace fttest {

constexpr _GUID kFileA = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};
constexpr _GUID kFileB = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x02}};

// Events one transfer reported, in order: (event, parameter). Declared before the transfer,
// which reports into it from its thread until it is destroyed.
class EventLog {
public:
    WBASE_NOTIFY Record() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &EventLog::OnEvent;
        n.nMsgID = 77;
        n.dwUserData = reinterpret_cast<uintptr_t>(this);
        return n;
    }
    std::vector<std::pair<int, uint32_t>> All() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    int Count(int event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (auto& e : m_events) n += e.first == event;
        return n;
    }
    // Waits (bounded, for work in progress) until event has been reported count times.
    bool WaitFor(int event, int count = 1, std::chrono::milliseconds bound = std::chrono::milliseconds(20000)) {
        return zmtest::WaitUntil([&] { return Count(event) >= count; }, bound);
    }
    // FINISHED or FAILED.
    bool WaitForEnd(std::chrono::milliseconds bound = std::chrono::milliseconds(20000)) {
        return zmtest::WaitUntil([&] { return Count(FILEMP_EVENT_FINISHED) + Count(FILEMP_EVENT_FAILED) > 0; },
                                 bound);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    static int OnEvent(uint32_t msg, uint64_t event, int64_t param, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<EventLog*>(static_cast<uintptr_t>(user));
        if (msg != 77) return 0;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_events.emplace_back(static_cast<int>(event), static_cast<uint32_t>(param));
        return 1;
    }
    std::mutex m_mutex;
    std::vector<std::pair<int, uint32_t>> m_events;
};

class TransferRig {
public:
    TransferRig() {
        m_pool = new CMemoryAllocator;
        m_pool->NonDelegatingAddRef();
        m_pool->Init2(128, 0x20000, 2);
        m_pool->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_alloc));
    }
    ~TransferRig() {
        m_alloc->Release();
        m_pool->NonDelegatingRelease();
    }
    TransferRig(const TransferRig&) = delete;
    TransferRig& operator=(const TransferRig&) = delete;

    zmpeer::FakeFileServer& Server() { return host.Server(); }
    ISessionManager* Sessions() { return client.Older(); }
    IMemoryAllocator* Alloc() { return m_alloc; }

    HRESULT StartUpload(filetransfer::CFileSender& s, const _GUID& file, const std::string& path, uint8_t compress,
                        EventLog& events, const char* mainName = nullptr) {
        s.Init(Sessions(), Alloc());
        s.SetTempRoot(temp.str().c_str());
        return s.Start(file, 1, 7, 99, zmpeer::LoopbackFileServer::kAppId, "127.0.0.1:1", compress, path.c_str(),
                       mainName, events.Record());
    }
    HRESULT StartDownload(filetransfer::CFileReceiver& r, const _GUID& file, const std::string& folder,
                          EventLog& events, const char* saveAs = nullptr, bool skipExisting = false) {
        r.Init(Sessions(), Alloc());
        r.SetTempRoot(temp.str().c_str());
        return r.Start(file, 2, 7, 99, zmpeer::LoopbackFileServer::kAppId, "127.0.0.1:1", folder.c_str(), saveAs,
                       skipExisting, events.Record());
    }

    zmpeer::LoopbackSessionManager client;
    zmpeer::LoopbackFileServer host{client};
    zmtest::TempDir temp;

private:
    CMemoryAllocator* m_pool = nullptr;
    IMemoryAllocator* m_alloc = nullptr;
};

}  // namespace fttest
