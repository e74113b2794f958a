// A meeting tunnel of the presence client, as the app sees it: leaving the tunnel's meeting.
#pragma once

#include "onlinemanager/IOnlineManager.h"
#include "platform/foundation/Object.h"

class MeetingTunnelAdaptor : public zmplatform::Object {
public:
    // tunnel is borrowed (owned by the presence component) and may be null: leaveMeeting then
    // does nothing.
    static std::shared_ptr<MeetingTunnelAdaptor> initWithMeetingTunnel(onlinemanager::IMeetingTunnel* tunnel);

    void leaveMeeting();

    onlinemanager::IMeetingTunnel* meetingTunnel() const { return m_meetingTunnel; }
    // Main thread only, like every setter of the adaptors.
    void setMeetingTunnel(onlinemanager::IMeetingTunnel* tunnel) { m_meetingTunnel = tunnel; }

protected:
    template <class T, class... Args>
    friend std::shared_ptr<T> zmplatform::make(Args&&... args);
    explicit MeetingTunnelAdaptor(onlinemanager::IMeetingTunnel* tunnel) : m_meetingTunnel(tunnel) {}

private:
    onlinemanager::IMeetingTunnel* m_meetingTunnel = nullptr;
};
