#include "Adaptor/PaasOnlineAdaptor/MeetingTunnelAdaptor.h"

std::shared_ptr<MeetingTunnelAdaptor> MeetingTunnelAdaptor::initWithMeetingTunnel(
    onlinemanager::IMeetingTunnel* tunnel) {
    return zmplatform::make<MeetingTunnelAdaptor>(tunnel);
}

void MeetingTunnelAdaptor::leaveMeeting() {
    if (m_meetingTunnel != nullptr) m_meetingTunnel->LeaveMeeting();
}
