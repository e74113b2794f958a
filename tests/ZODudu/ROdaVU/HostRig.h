// A screen-share host made through the module entry, with what it needs around it: a factory
// (process-wide: the module keeps the first factory it is given) offering a buffer allocator, a
// configuration centre and a log centre whose "vncmp" lines are kept in memory, the owner's event
// record, and, in media mode, the fake media sender with a viewer (our client on a framing
// processor of its own) that the test's thread joins to the host.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/ROdaVU/VncHostMP.h"
#include "framecore/base/WTime.h"
#include "tests/ZODudu/WAVDevice/FakeLogCentre.h"
#include "tests/peers/media/FakeMediaSender.h"
#include "tests/peers/screenshare/FramedLink.h"
#include "tests/peers/screenshare/FramedUpdate.h"
#include "tests/peers/screenshare/ServiceFactory.h"
#include "tests/support/FakeConfigCenter.h"
#include "tests/support/TestSupport.h"

namespace hosttest {

struct HostServices {
    zmtest::FakeCentre logs;
    zmtest::FakeConfigCenter config;
    sspeer::UnusedAllocator allocator;
};

// Offers the allocator, the configuration centre and the log centre; makes no component.
class HostFactory : public sspeer::ServiceFactory {
public:
    explicit HostFactory(HostServices* s) : sspeer::ServiceFactory(&s->allocator, &s->config, &s->logs) {}
};

// Lives as long as the process: the module and the video module keep the first factory.
inline HostServices& Services() {
    static HostServices* s = new HostServices;
    return *s;
}
inline HostFactory& Factory() {
    static HostFactory* f = new HostFactory(&Services());
    return *f;
}
inline zmtest::CaptureLogMgr& Log() { return Services().logs.mgr; }

// The host's events in order: (event, wParam, lParam).
class HostEvents {
public:
    using Event = std::tuple<uint32_t, uint64_t, int64_t>;
    WBASE_NOTIFY Record() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &HostEvents::OnEvent;
        n.nMsgID = 206;
        n.dwUserData = reinterpret_cast<uintptr_t>(this);
        return n;
    }
    std::vector<Event> All() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    int Count(uint32_t event) {
        std::lock_guard<std::mutex> g(m_lock);
        int n = 0;
        for (const Event& e : m_events) n += std::get<0>(e) == event;
        return n;
    }
    // Events of one kind, in order.
    std::vector<Event> Of(uint32_t event) {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<Event> out;
        for (const Event& e : m_events)
            if (std::get<0>(e) == event) out.push_back(e);
        return out;
    }
    bool WaitFor(uint32_t event, int count = 1) {
        return zmtest::WaitUntil([&] { return Count(event) >= count; }, std::chrono::milliseconds(20000));
    }
    // Frames waiting in the host's pool when each event 8 was reported.
    std::vector<uint32_t> PoolAtLadder() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_poolAtLadder;
    }
    vnchost::CVncHostMP* host = nullptr;

private:
    static int OnEvent(uint32_t msg, uint64_t w, int64_t l, uint32_t event, uint64_t user) {
        auto* self = reinterpret_cast<HostEvents*>(static_cast<uintptr_t>(user));
        if (msg != 206) return 0;
        std::lock_guard<std::mutex> g(self->m_lock);
        if (event == vnchost::kVncHostLadder && self->host) self->m_poolAtLadder.push_back(self->host->WaitingFrames());
        self->m_events.emplace_back(event, w, l);
        return 1;
    }
    std::mutex m_lock;
    std::vector<Event> m_events;
    std::vector<uint32_t> m_poolAtLadder;
};

// A host made through the module entry; released (stopped) when it goes.
struct MadeHost {
    MadeHost() {
        EXPECT_EQ(WDllCreateComponent_DavEduzo(CLSID_VncHostMP, IID_IVncHostMP, nullptr, &Factory(),
                                               reinterpret_cast<void**>(&api)),
                  S_OK);
        impl = static_cast<vnchost::CVncHostMP*>(api);
    }
    ~MadeHost() {
        if (api) api->Release();
    }
    MadeHost(const MadeHost&) = delete;
    MadeHost& operator=(const MadeHost&) = delete;
    IVncHostMP* api = nullptr;
    vnchost::CVncHostMP* impl = nullptr;
};

inline VNCHostConfig ShareConfig(uint32_t mode, int w, int h, int32_t bias = 0) {
    VNCHostConfig c;
    c.nShareMode = mode;
    c.rcShare = {0, 0, w, h};
    c.nQualityBias = bias;
    return c;
}

inline const _GUID kRoom = {0x5A5A0001, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// A feedback message (0x1305) as the server frames it.
inline std::vector<uint8_t> Feedback(uint16_t viewers, uint16_t weak, uint16_t delay, uint16_t flow) {
    return {0x05, 0x13, 0, 0, uint8_t(viewers), uint8_t(viewers >> 8), uint8_t(weak), uint8_t(weak >> 8),
            uint8_t(delay), uint8_t(delay >> 8), uint8_t(flow), uint8_t(flow >> 8)};
}

}  // namespace hosttest
