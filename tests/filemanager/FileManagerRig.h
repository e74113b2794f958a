// The component "FileManager2" made through its module entry, logged in to the fake file
// server (zmpeer::FakeFileMgrServer) over the real session layer on 127.0.0.1, with the
// main loop run by the test's thread: the listener's calls and the transfers' events are
// recorded with the thread they came on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filemanager/FileManager.h"
#include "filemanager/FileMgrMsg.h"
#include "filetransfer/FileMP.h"
#include "tests/filetransfer/FileMPComponent.h"
#include "framecore/base/WGuid.h"
#include "platform/MainLoop.h"
#include "tests/peers/fileserver/FakeFileMgrServer.h"
#include "tests/support/TestSupport.h"

namespace fmtest {

// The buffer pool's factory of the transfer suites, which also makes the file-transfer
// component.
class Factory : public fttest::PoolFactory {
public:
    using PoolFactory::PoolFactory;
    HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** ppv) override {
        if (clsid == CLSID_FileMP2 && makeFileMP) return WDllCreateComponent_FileMP2(clsid, iid, outer, this, ppv);
        return E_FAIL;
    }
    bool makeFileMP = true;
};

// The listener: every call, with whether it came on the test's (main) thread.
class Listener : public IFileListNotify {
public:
    struct Login {
        uint32_t userId;
        uint8_t right;
        bool save;
        uint32_t error;
    };
    int OnAddFile(const WFILELISTITEM* item) override { return Keep(files, *item); }
    int OnDelFile(const _GUID* guid) override { return Keep(deleted, *guid); }
    int OnAddDir(const WFILELISTITEM* item) override { return Keep(dirs, *item); }
    int OnDelDir(const _GUID* guid) override { return Keep(deleted, *guid); }
    int OnRenameRep(const _GUID* guid, const wchar_t*, uint16_t) override { return Keep(renamed, *guid); }
    int OnMoveFileRep(const _GUID* guid, const _GUID*, uint16_t) override { return Keep(moved, *guid); }
    int OnLoginResult(uint32_t userId, uint8_t right, bool save, uint32_t error) override {
        return Keep(logins, Login{userId, right, save, error});
    }

    std::vector<WFILELISTITEM> files, dirs;
    std::vector<_GUID> deleted, renamed, moved;
    std::vector<Login> logins;
    int offMain = 0;
    std::thread::id main = std::this_thread::get_id();

private:
    template <typename T, typename V>
    int Keep(T& list, const V& v) {
        list.push_back(v);
        if (std::this_thread::get_id() != main) ++offMain;
        return 0;
    }
};

// The events of one transfer's notify record.
class Events {
public:
    struct Event {
        uint32_t event;
        uint16_t high;
        uint16_t fileId;
    };
    WBASE_NOTIFY Record() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &Events::Callback;
        n.nMsgID = 55;
        n.dwUserData = reinterpret_cast<uintptr_t>(this);
        return n;
    }
    std::vector<Event> All() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_events;
    }
    // Event codes other than progress, in order.
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const Event& e : All())
            if (e.event != FILEMP_EVENT_PROGRESS) codes.push_back(e.event);
        return codes;
    }
    size_t Count(uint32_t event) {
        size_t n = 0;
        for (const Event& e : All()) n += e.event == event;
        return n;
    }
    bool Has(uint32_t event) { return Count(event) > 0; }
    int offMain = 0;
    std::thread::id main = std::this_thread::get_id();

private:
    static int Callback(uint32_t msgId, uint64_t event, int64_t param, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<Events*>(static_cast<uintptr_t>(user));
        EXPECT_EQ(msgId, 55u);
        std::lock_guard<std::mutex> g(self->m_mutex);
        const auto p = static_cast<uint32_t>(param);
        self->m_events.push_back(Event{static_cast<uint32_t>(event), static_cast<uint16_t>(p >> 16),
                                       static_cast<uint16_t>(p & 0xFFFF)});
        if (std::this_thread::get_id() != self->main) ++self->offMain;
        return 1;
    }
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

using fttest::Wide;

inline std::string GuidText(const _GUID& g) {
    char text[64];
    WBASELIB::StringFromGUID2(g, text, sizeof(text));
    return text;
}

// The "val" of a request's field, "(absent)" when there is none.
inline std::string Field(const zmpeer::FakeConfServer::Request& r, const char* name) {
    std::string v;
    return zmpeer::FakeFileMgrServer::Field(r.text, name, v) ? v : "(absent)";
}

class FileManagerRig : public ::testing::Test {
public:
    static constexpr uint32_t kBoundMs = 20000;

    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(client.Start());
        // The component releases what it queried of the manager: this reference leaves the
        // manager to its endpoint.
        client.Manager().NonDelegatingAddRef();
        ASSERT_EQ(WDllCreateComponent_FileManager2(CLSID_FileManager2, IID_IFileManager, nullptr, &factory,
                                                   reinterpret_cast<void**>(&fm)),
                  S_OK);
        ASSERT_NE(fm, nullptr);
    }
    void TearDown() override {
        if (fm) fm->Release();  // logs out: transfers stop, the session closes
        fm = nullptr;
        loop.RunUntilIdle();
        client.Stop();
        server.Stop();
    }

    IUnknown* Source() { return static_cast<ISessionManager2*>(&client.Manager()); }
    HRESULT Init() { return fm->Initialize(Source(), temp.str().c_str(), temp.str().c_str()); }
    HRESULT LoginWith(const char* roomPassword, IFileListNotify* notify) {
        return fm->Login(zmpeer::FakeFileMgrServer::kAppId, server.AddrLink().c_str(), "room-node", 2, 900, 1,
                         "user-node", L"Alice", "pw", roomPassword, "tok", notify);
    }
    // Initialises, logs in and waits for the answer.
    void LogIn() {
        ASSERT_EQ(Init(), S_OK);
        ASSERT_EQ(LoginWith(nullptr, &listener), S_OK);
        ASSERT_TRUE(Until([&] { return !listener.logins.empty(); }));
        ASSERT_EQ(listener.logins[0].error, 0u);
    }
    // Runs the main loop until done holds.
    bool Until(const std::function<bool()>& done, uint32_t boundMs = kBoundMs) {
        return loop.RunUntil(done, boundMs);
    }
    // Runs the main loop until the server has n requests of this id.
    bool UntilRequests(uint16_t id, size_t n) {
        return Until([&] { return server.Requests(id).size() >= n; });
    }

    zmplatform::MainLoop loop;
    zmpeer::SessionStack stack;
    zmpeer::FakeFileMgrServer server{stack};
    zmpeer::SessionEndpoint client{stack, nullptr};
    Factory factory{stack.Alloc()};
    IFileManager* fm = nullptr;
    Listener listener;
    zmtest::TempDir temp;
};

}  // namespace fmtest
