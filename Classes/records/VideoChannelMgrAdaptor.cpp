#include "Classes/records/VideoChannelMgrAdaptor.h"

#include "Classes/records/RecordConverters.h"
#include "meetingcore/records/VideoChannel.h"

#include <utility>

VideoChannelMgrAdaptor::~VideoChannelMgrAdaptor() { delete m_manager; }

void VideoChannelMgrAdaptor::setVideoChannelManager(CVideoChannelManager* manager) {
    if (manager == m_manager)
        return;
    delete m_manager;
    m_manager = manager;
}

bool VideoChannelMgrAdaptor::isRecvVideo(uint8_t channelID) const {
    return m_manager != nullptr && m_manager->IsRecvVideo(channelID);
}

bool VideoChannelMgrAdaptor::isRecvVideo() const { return m_manager != nullptr && m_manager->IsRecvVideo(); }

void VideoChannelMgrAdaptor::addChannel(const VideoChannelObj* channel) {
    if (m_manager == nullptr)
        return;
    VideoChannel core;
    if (ConvertObjToVideoChannel(channel, core))
        m_manager->AddChannel(core);
}

void VideoChannelMgrAdaptor::rmvChannel(uint8_t channelID) {
    if (m_manager != nullptr)
        m_manager->RemoveChannel(channelID);
}

void VideoChannelMgrAdaptor::operateAllChannel(int32_t) {}

void VideoChannelMgrAdaptor::clear() {
    if (m_manager != nullptr)
        m_manager->Clear();
}

void VideoChannelMgrAdaptor::clearStateDone(uint64_t userID) {
    if (m_manager != nullptr)
        m_manager->ClearStateDone(static_cast<uint32_t>(userID));
}

bool VideoChannelMgrAdaptor::motifyChannel(uint8_t channelID, const VideoChannelObj* channel) {
    if (m_manager == nullptr)
        return false;
    VideoChannel core;
    if (!ConvertObjToVideoChannel(channel, core))
        return false;
    return m_manager->ModifyChannel(channelID, core);
}

bool VideoChannelMgrAdaptor::getChannel(uint8_t channelID, VideoChannelObj* channel) const {
    if (m_manager == nullptr || channel == nullptr)
        return false;
    VideoChannel core;
    bool found = m_manager->GetChannel(channelID, core);
    ConvertVideoChannelToObj(core, channel);
    return found;
}

uint8_t VideoChannelMgrAdaptor::getChannelState(uint8_t channelID) const {
    return m_manager != nullptr ? m_manager->GetChannelState(channelID) : uint8_t{CVideoChannelManager::STATE_UNKNOWN};
}

bool VideoChannelMgrAdaptor::setChannelState(uint8_t channelID, uint8_t state) {
    return m_manager != nullptr && m_manager->SetChannelState(channelID, state);
}

bool VideoChannelMgrAdaptor::setChannelDevIndex(uint8_t channelID, int32_t index) {
    return m_manager != nullptr && m_manager->SetChannelDevIndex(channelID, index);
}

bool VideoChannelMgrAdaptor::hasStateDone() const { return m_manager != nullptr && m_manager->HasStateDone(); }

bool VideoChannelMgrAdaptor::hasStateWaiting() const { return m_manager != nullptr && m_manager->HasStateWaiting(); }

uint64_t VideoChannelMgrAdaptor::getChannelCount() const { return m_manager != nullptr ? m_manager->GetChannelCount() : 0; }

void VideoChannelMgrAdaptor::setCurVirtualDev(int32_t device) {
    if (m_manager != nullptr)
        m_manager->SetCurVirtualDev(device);
}

int32_t VideoChannelMgrAdaptor::getCurVirtualDev() const { return m_manager != nullptr ? m_manager->GetCurVirtualDev() : -1; }

std::shared_ptr<VideoChannelObjMap> VideoChannelMgrAdaptor::getChannelMap() const {
    if (m_manager == nullptr)
        return nullptr;
    auto map = std::make_shared<VideoChannelObjMap>();
    ConvertVideoChannelMapToDictionary(std::as_const(*m_manager).GetChannelMap(), map.get());
    return map;
}

bool VideoChannelMgrAdaptor::hasVideo() const {
    return m_manager != nullptr && !std::as_const(*m_manager).GetChannelMap().empty();
}
