// A media receiver of a shared screen as the VNC render manager sees it: after its media login it
// registers itself as the render id's common data sink (Login), hands every received screen-share
// payload to the manager's Write (Write), and reports its media session closing (4099) or coming
// back after a break (4102) through IInnerVncViewRM. As the render's common data sink it records
// what the viewer sends the sharer (OnCommonData) and the render events (OnEventCb).
//
// The viewer calls the sink on its own thread; the test reads the record on its thread, so the
// record is locked (m_lock, a leaf: nothing is called while it is held).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/ICommonDataSink.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"

namespace mediapeer {

class FakeMediaReceiver : public ICommonDataSink {
public:
    // Neither interface is owned; both must outlive the receiver's use.
    FakeMediaReceiver(IVideoRenderManager* manager, IInnerVncViewRM* inner, uint32_t renderId)
        : m_manager(manager), m_inner(inner), m_renderId(renderId) {}

    HRESULT Login();
    HRESULT Logout();
    HRESULT Write(const std::vector<uint8_t>& payload);
    // The media session's reports: SESSION_EVENT_CLOSED (4099) or SESSION_EVENT_RECONNECTED (4102).
    HRESULT NotifySessionEvent(int32_t event);
    // While stopping, nothing is sent (OnCommonData answers 0 and records nothing).
    void SetStopping(bool stopping);

    // Takes what the viewer sent so far, oldest first.
    std::deque<std::vector<uint8_t>> TakeSent();
    // Render events so far: (type, value).
    std::vector<std::pair<int32_t, uint32_t>> Events();

    HRESULT OnCommonData(uint64_t userValue, unsigned char* data, uint32_t length) override;
    HRESULT OnEventCb(CommmonEventType type, uint32_t value, uint64_t param) override;

private:
    IVideoRenderManager* m_manager;
    IInnerVncViewRM* m_inner;
    uint32_t m_renderId;
    std::mutex m_lock;
    std::deque<std::vector<uint8_t>> m_sent;
    std::vector<std::pair<int32_t, uint32_t>> m_events;
    bool m_stopping = false;
};

}  // namespace mediapeer
