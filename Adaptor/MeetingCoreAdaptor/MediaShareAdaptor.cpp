#include "Adaptor/MeetingCoreAdaptor/MediaShareAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/AudioDeviceAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MultiAVMPAdaptor.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/PreferenceRecords.h"
#include "Classes/records/RoomRecords.h"

namespace {

constexpr uint8_t kShareAudio = 1;
constexpr uint8_t kShareVideo = 2;
constexpr int32_t kShareDisplayMode = 3;

int64_t StartShareStream(uint64_t user, uint8_t type, uint8_t mediaID, uint64_t renderID) {
    auto mp = MultiAVMPAdaptor::init();
    return mp == nullptr ? 0 : mp->startRecvMedia(static_cast<uint32_t>(user), type, mediaID, renderID);
}

void StopShareStream(uint64_t user, uint8_t type, uint8_t mediaID) {
    if (auto mp = MultiAVMPAdaptor::init()) mp->stopRecvMedia(static_cast<uint32_t>(user), type, mediaID);
}

}  // namespace

std::shared_ptr<mediaShareAdaptor> mediaShareAdaptor::make() {
    return std::shared_ptr<mediaShareAdaptor>(new mediaShareAdaptor());
}

mediaShareAdaptor::mediaShareAdaptor() : m_videoRender(std::make_unique<VideoRenderManagerAdaptor>()) { clearInfo(); }

mediaShareAdaptor::~mediaShareAdaptor() {
    // A share held without a picture yet (sound only, or video still to come) holds its source,
    // render and streams as well.
    if (m_gotData || Holding()) stopRecvMedia();
    clearInfo();
    m_getDataBlock = nullptr;
}

int64_t mediaShareAdaptor::OnMediaShareInfo(const MediaShareInfo& info, bool isStart) {
    if (info.bMediaShareState == 0 && !isStart) {
        stopMediaShare();
        return -1;
    }
    if (!isStart && m_audioSourceID != 0 && m_videoRender != nullptr)
        return (info.bMediaShareState == 1 || info.bMediaShareState == 2) ? 0 : -1;
    return startMediaShare(info);
}

int64_t mediaShareAdaptor::startMediaShare(const MediaShareInfo& info) {
    if (Holding()) stopMediaShare();
    m_info = info;
    return startRecvMedia();
}

void mediaShareAdaptor::stopMediaShare() {
    stopRecvMedia();
    clearInfo();
}

void mediaShareAdaptor::clearInfo() {
    m_info = MediaShareInfo{};
    m_audioSourceID = 0;
    m_videoRenderID = 0;
    m_gotData = false;
}

int64_t mediaShareAdaptor::startRecvMedia() {
    stopRecvMedia();
    const bool audio = Holding() && m_info.bAudioShareID != 0;
    const bool video = Holding() && m_info.bVideoShareID != 0;
    if (!audio && !video) return -1;
    const int64_t audioResult = audio ? startRecvShareAudio() : -1;
    bool videoStarted = false;
    if (video && AppDelegateFlags::shared()->isAppActived) videoStarted = startRecvShareVideo() == 0;
    return (audioResult == 0 || videoStarted) ? 0 : audioResult;
}

void mediaShareAdaptor::stopRecvMedia() {
    m_gotData = false;
    stopVideoShare();
    stopAudioShare();
}

int64_t mediaShareAdaptor::startRecvShareAudio() {
    auto audio = AudioDeviceAdaptor::init();
    m_audioSourceID = audio == nullptr ? 0 : audio->addSource();
    if (m_audioSourceID == 0) return -1;
    return StartShareStream(m_info.nShareUserID, kShareAudio, m_info.bAudioShareID, m_audioSourceID);
}

int64_t mediaShareAdaptor::startRecvShareVideo() {
    ConfDataContainerAdaptor& container = ConfDataContainerAdaptor::getInstance();
    const auto users = container.userMgr();
    RoomUserInfoObj sharer;
    if (users == nullptr || !users->getUser(m_info.nShareUserID, &sharer)) return -1;
    const bool bound = users->getLocalUserID() == m_info.nShareUserID
                           ? m_videoRender->setLocalRenderManagerWithIndex(m_info.bVideoShareID)
                           : m_videoRender->setForRemoteRenderManager();
    if (!bound) return -2;
    m_videoRenderID = static_cast<int64_t>(m_videoRender->addRender(
        m_info.hWndParent, weak_from_this(), VideoRenderManagerAdaptor::Action(&mediaShareAdaptor::mediavideoDataCallback)));
    if (m_videoRenderID == 0) return -3;
    AVParamObj param;
    const auto config = container.config();
    // Written back only over the settings read, never over a record of defaults.
    if (config != nullptr && config->ReadAVParam(&param) && param.nVideoDispMode != kShareDisplayMode) {
        param.nVideoDispMode = kShareDisplayMode;
        config->WriteAVParam(&param);
    }
    param.nVideoDispMode = kShareDisplayMode;
    m_videoRender->setDisplayMode(static_cast<uint64_t>(m_videoRenderID), param.nVideoDispMode);
    return StartShareStream(m_info.nShareUserID, kShareVideo, m_info.bVideoShareID,
                            static_cast<uint64_t>(m_videoRenderID));
}

int64_t mediaShareAdaptor::startAudioShare() {
    if (!Holding() || m_info.bAudioShareID == 0) return -1;
    return startRecvShareAudio();
}

int64_t mediaShareAdaptor::startVideoShare() {
    if (!Holding() || m_info.bVideoShareID == 0) return -1;
    return startRecvShareVideo();
}

void mediaShareAdaptor::stopVideoShare() {
    if (!Holding() || m_videoRenderID == 0) return;
    StopShareStream(m_info.nShareUserID, kShareVideo, m_info.bVideoShareID);
    m_videoRender->removeRender(static_cast<uint64_t>(m_videoRenderID));
    m_videoRenderID = 0;
    m_gotData = false;
}

void mediaShareAdaptor::stopAudioShare() {
    if (!Holding() || m_audioSourceID == 0) return;
    StopShareStream(m_info.nShareUserID, kShareAudio, m_info.bAudioShareID);
    if (auto audio = AudioDeviceAdaptor::init()) audio->removeSource(static_cast<uint32_t>(m_audioSourceID));
    m_audioSourceID = 0;
}

bool mediaShareAdaptor::mediavideoDataCallback(const zmplatform::Value&) {
    if (m_gotData || !m_getDataBlock) return true;
    m_gotData = true;
    // A copy: the block may replace itself or release this adaptor's owner.
    const std::function<void()> block = m_getDataBlock;
    block();
    return true;
}
