#include "ZODudu/wmultiavmp/MediaReceiver.h"

#include <cstring>
#include <vector>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaHeaders.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/MediaStrConv.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpAv.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "framecore/base/WRect.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/sessionmanager/SessionEvent.h"

namespace wmultiavmp {

using avqos_transfer::AVQosState;
using avqos_transfer::IAVQosClientR;

namespace {

constexpr uint32_t kMinAudioFrame = 7;
constexpr uint32_t kMinVideoFrame = 8;
constexpr int32_t kRecvBufferBytes = 2097152;
// A receiver's stream reports go with channel type 1.
constexpr int kReceiverChannel = 1;

bool InWindowRange(int32_t v) {
    return v >= MEDIARECEIVER_MIN_WINDOW && v <= MEDIARECEIVER_MAX_WINDOW;
}

}  // namespace

CMediaReceiver::CMediaReceiver(SESSIONTYPE type) : CMediaSession(SESSION_USAGE_RECEIVER, type) {}

CMediaReceiver::~CMediaReceiver() {
    Stop();
    Detach();
}

bool CMediaReceiver::Start(uint16_t appId, const char* serverAddr, uint32_t udpPort) {
    {
        WBASELIB::WAutoLock guard(&m_firstViewLock);
        if (m_firstViewPending) m_firstView.start = WBASELIB::timeGetTime();
    }
    // The base start stops first; that stop must not forget the connect being watched.
    m_starting = true;
    const bool started = CMediaSession::Start(appId, serverAddr, udpPort);
    m_starting = false;
    return started;
}

void CMediaReceiver::SetFirstViewPending(bool pending) {
    WBASELIB::WAutoLock guard(&m_firstViewLock);
    m_firstViewPending = pending;
    if (pending) {
        m_firstView = FirstViewRecord{};
        m_firstDataSeen = false;
    }
}

bool CMediaReceiver::StartRecv(uint32_t channelId, uint32_t checkCode) {
    CGlobalInterface* global = GetGlobalInterface();
    if (global == nullptr) {
        AVMP_LOG(2, "FATAL Error: m_pGlobalInterface is NULL");
        return false;
    }
    IPlaySyncTime* clock = global->GetSyncTime(m_srcUserId);
    if (global->m_pZbpConnection != nullptr) m_localUserId = global->m_pZbpConnection->GetCurrentUserId().c_str();
    if (m_mediaType == MEDIA_TYPE_AUDIO) {
        if (global->m_pAudioDevice != nullptr) {
            global->m_pAudioDevice->SetSyncTime(m_renderId, clock);
            global->m_pAudioDevice->SetReversedDataCallback(m_renderId, this);
        }
    } else if (m_mediaType == MEDIA_TYPE_VIDEO) {
        if (global->m_pVideoRenderManager != nullptr) {
            global->m_pVideoRenderManager->SetSyncTime(m_renderId, clock);
            global->m_pVideoRenderManager->SetReversedDataCallback(m_renderId, this);
        }
        ISessionManager2* manager = GetSessionManager();
        const uint16_t id = GetSessionID();
        if (manager != nullptr) {
            const int32_t params[2] = {SESSION_PARAM_SO_RCVBUF, SESSION_PARAM_RECV_BUFFER};
            const char* lines[2] = {"StartRecv socket buff[%d,%d] return[%d,%d]", "StartRecv buff[%d,%d] return[%d,%d]"};
            for (int i = 0; i < 2; ++i) {
                const int32_t value = kRecvBufferBytes;
                const HRESULT set =
                    manager->SetSessionParam(id, params[i], reinterpret_cast<const char*>(&value), sizeof(value));
                int32_t readBack = 0;
                int32_t length = sizeof(readBack);
                const HRESULT get = manager->GetSessionParam(id, params[i], reinterpret_cast<char*>(&readBack), &length);
                AVMP_LOG(2, lines[i], static_cast<int>(readBack), static_cast<int>(length), static_cast<int>(set),
                         static_cast<int>(get));
            }
        }
    }
    if (!GetClientVersion()) {
        // The session may be logging in on the executor already.
        WBASELIB::WAutoLock guard(&m_stateLock);
        m_channelId = channelId;
        m_channelCheckCode = checkCode;
    }
    return true;
}

void CMediaReceiver::SendLoginReq() {
    const uint16_t id = GetSessionID();
    const StreamServerInfo info = GetStreamServerInfo();
    AVMP_LOG(2, "SendLoginReq zbp:%d, streamid:%s, sessionid:%d", static_cast<int>(GetClientVersion()),
             info.streamId.c_str(), static_cast<int>(id));
    if (GetClientVersion()) {
        if (!info.streamId.empty())
            Writer().WriteRecvLoginReqNC(info.streamId.c_str(), info.streamToken.c_str(), info.clientToken.c_str(), id);
    } else {
        uint32_t channelId = 0, checkCode = 0;
        {
            WBASELIB::WAutoLock guard(&m_stateLock);
            channelId = m_channelId;
            checkCode = m_channelCheckCode;
        }
        if (checkCode != 0) Writer().WriteRecvLoginReq(channelId, checkCode, id);
    }
}

IAVQosClientR* CMediaReceiver::CreateQosClient(bool svcDecode) {
    return AVQosCreateClientR(m_mediaType, ZbUint322Str(m_channelId).c_str(), ZbUint162Str(GetSessionID()).c_str(),
                              this, GetConfigCenter(), svcDecode);
}

void CMediaReceiver::DestroyQosClient(IAVQosClientR* client) {
    AVQosDestroyClientR(client);
}

void CMediaReceiver::OnLoginResult(bool accepted) {
    if (!accepted) {
        // The refusal leaves the reconnect state alone; with the session gone, the connect
        // watchdog fails a watched start, and the stream is asked for again.
        CloseSession();
        WBASELIB::WAutoLock guard(&m_stateLock);
        m_sessionOpen = false;
        return;
    }
    if (m_mediaType == MEDIA_TYPE_AUDIO || m_mediaType == MEDIA_TYPE_VIDEO) {
        WBASELIB::WAutoLock guard(&m_qosLock);
        if (m_qosClient == nullptr) {
            bool svc = false;
            bool headerV1 = false;
            bool got = false;
            if (IConfigCenter* config = GetConfigCenter()) {
                config->GetBool("avcore.video.svcdec", &svc);
                got = config->GetBool("avcore.trans.videoheader.v1", &headerV1);
            }
            AVMP_LOG(2, "OnLoginResult getResult=%d, isSupportSvcDec=%d, isVideoHeaerV1=%d", static_cast<int>(got),
                     static_cast<int>(svc), static_cast<int>(headerV1));
            IAVQosClientR* client = CreateQosClient(svc && headerV1);
            if (client != nullptr) {
                client->SetStmID(m_localStmId);
                client->SetCallback(this, this);
                client->SetStreamText(m_mediaId.c_str());
                if (GetSessionType() != SESSIONTYPE_1) client->SetNackParam(false);
                m_qosClient = client;
            }
        }
    }
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        m_reconnect.OnConnectEstablished();
        m_connectedOnce = true;
    }
    CGlobalInterface* global = GetGlobalInterface();
    if (global == nullptr) return;
    if (m_mediaType == MEDIA_TYPE_SCREEN && global->m_pVncRenderManager != nullptr)
        global->m_pVncRenderManager->AddCommonDataSink(m_renderId, this);
    if (m_mediaType == MEDIA_TYPE_VIDEO && global->m_pVideoRenderManager != nullptr)
        global->m_pVideoRenderManager->AddCommonDataSink(m_renderId, this);
}

void CMediaReceiver::OnNetAVData(const uint8_t* data, uint32_t length) {
    if (m_mediaType == MEDIA_TYPE_AUDIO) FinishFirstView(&FirstViewRecord::firstMedia);
    if (m_mediaType == MEDIA_TYPE_SCREEN) {
        CGlobalInterface* global = GetGlobalInterface();
        if (global != nullptr && global->m_pVncRenderManager != nullptr)
            global->m_pVncRenderManager->Write(m_renderId, const_cast<uint8_t*>(data), length, nullptr);
        return;
    }
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient != nullptr) m_qosClient->WriteDataUnit(data, length);
}

void CMediaReceiver::OnNetQosData(const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient != nullptr) m_qosClient->WriteQosData(data, length);
}

void CMediaReceiver::OnQosData(const uint8_t* data, uint32_t length, const char*, const char*) {
    if (m_mediaType == MEDIA_TYPE_SCREEN || data == nullptr) return;
    const uint16_t id = GetSessionID();
    if (id == 0 || !IsLoggedIn()) return;
    if (GetClientVersion()) {
        Writer().WriteQosDataNC(data, length, id);
    } else {
        Writer().WriteQosData(data, length, id);
    }
}

void CMediaReceiver::OnDataUnit(uint8_t, const uint8_t*, uint32_t, const char*, const char*) {}

void CMediaReceiver::OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*,
                                 uint8_t) {}

HRESULT CMediaReceiver::OnCommonData(uint64_t, unsigned char* data, uint32_t length) {
    if (m_mediaType != MEDIA_TYPE_SCREEN || data == nullptr) return S_OK;
    Writer().WriteVncDataNC(data, length, GetSessionID());
    return S_OK;
}

uint8_t CMediaReceiver::AudioCodecOfFormat(uint8_t formatCode) {
    if (formatCode == 1) return 1;
    if (formatCode >= 4 && formatCode <= 7) return 2;
    if (formatCode >= 8 && formatCode <= 11) return 3;
    return 15;
}

uint8_t CMediaReceiver::AudioDurationIndex(uint8_t durationMs) {
    switch (durationMs) {
        case 10: return 0;
        case 20: return 1;
        case 60: return 3;
        default: return 2;
    }
}

void CMediaReceiver::AudioHeaderToV1(uint8_t* frame) {
    const uint64_t timestamp = ReadLE(frame + 2, 4) & kTimestampMask;
    const uint64_t word = uint64_t(AudioCodecOfFormat(frame[0])) | (uint64_t(1) << 6) | (timestamp << 16) |
                          (uint64_t(AudioDurationIndex(frame[1])) << 43);
    WriteLE(frame, word, kAudioHeaderBytes);
}

void CMediaReceiver::VideoFrameToV1(const uint8_t* frame, uint32_t length, uint8_t* out) {
    const uint64_t timestamp = ReadLE(frame + 3, 4) & kTimestampMask;
    const uint64_t word = uint64_t(frame[0] & 0x1F) | (uint64_t(frame[1]) << 8) | (uint64_t(frame[2]) << 20) |
                          (timestamp << 32);
    WriteLE(out, word, kVideoHeaderBytes);
    std::memmove(out + kVideoHeaderBytes, frame + kOldVideoHeaderBytes, length - kOldVideoHeaderBytes);
}

void CMediaReceiver::OnAudioSample(const uint8_t* data, uint32_t length, const char*, const char*) {
    WriteAudioFrame(data, length);
}

void CMediaReceiver::OnVideoSample(const uint8_t* data, uint32_t length, const char*, const char*) {
    WriteVideoFrame(data, length);
}

HRESULT CMediaReceiver::WriteAudioFrame(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length < kMinAudioFrame) return S_FALSE;
    // The frame is the client's buffer: the old header is rewritten in place and put back.
    uint8_t* frame = const_cast<uint8_t*>(data);
    uint8_t saved[kAudioHeaderBytes];
    const bool old = frame[0] <= 15;
    if (old) {
        std::memcpy(saved, frame, kAudioHeaderBytes);
        AudioHeaderToV1(frame);
    }
    CGlobalInterface* global = GetGlobalInterface();
    if (global != nullptr && global->m_pAudioDevice != nullptr)
        global->m_pAudioDevice->WriteSource(m_renderId, frame, length);
    OnMediaData(frame, length);
    if (old) std::memcpy(frame, saved, kAudioHeaderBytes);
    return S_OK;
}

HRESULT CMediaReceiver::WriteVideoFrame(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length < kMinVideoFrame) return E_FAIL;
    uint8_t* frame = const_cast<uint8_t*>(data);
    if (frame[0] < 32) {
        // The old header grows by one byte: rebuilt in the reused frame buffer.
        if (m_frameBuffer.size() < size_t(length) + 1) m_frameBuffer.resize(size_t(length) + 1);
        VideoFrameToV1(data, length, m_frameBuffer.data());
        frame = m_frameBuffer.data();
        ++length;
    }
    const uint64_t word = ReadLE(frame, kVideoHeaderBytes);
    if (word & 0x10) NoteFirstView(&FirstViewRecord::firstMedia);
    CGlobalInterface* global = GetGlobalInterface();
    if (global != nullptr && global->m_pVideoRenderManager != nullptr) {
        global->m_pVideoRenderManager->Write(m_renderId, frame, length, nullptr);
        CheckRenderWindow();
    }
    OnMediaData(frame, length);
    if (GetClientVersion() && !m_userPaused.load()) {
        uint16_t width = uint16_t(((word >> 8) & 0xFFF) * 8);
        uint16_t height = uint16_t(((word >> 20) & 0xFFF) * 8);
        const uint32_t reverseWidth = m_reverseWidth.load();
        const uint32_t reverseHeight = m_reverseHeight.load();
        if (reverseWidth != 0 && reverseHeight != 0) {
            width = uint16_t(reverseWidth);
            height = uint16_t(reverseHeight);
        }
        ReportStream(width, height);
    }
    return S_OK;
}

void CMediaReceiver::CheckRenderWindow() {
    const uint32_t now = WBASELIB::timeGetTime();
    if (now - m_windowCheckTime < MEDIARECEIVER_WINDOW_CHECK_MS) return;
    m_windowCheckTime = now;
    CGlobalInterface* global = GetGlobalInterface();
    tagRECT rect{};
    if (global == nullptr || global->m_pVideoRenderManager == nullptr ||
        global->m_pVideoRenderManager->GetRenderWinPos(m_renderId, &rect) != S_OK)
        return;
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    if (width == 4096) width = 4095;
    if (height == 2160) height = 2159;
    if (!InWindowRange(width) || !InWindowRange(height)) return;
    const bool changed = width != m_lastWindowWidth || height != m_lastWindowHeight;
    if (!changed && now - m_windowReportTime < MEDIARECEIVER_WINDOW_REPEAT_MS) return;
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient == nullptr) return;
    m_qosClient->SetVideoWndSize(uint16_t(width), uint16_t(height));
    m_lastWindowWidth = uint16_t(width);
    m_lastWindowHeight = uint16_t(height);
    if (changed) AVMP_LOG(2, "OnVideoSample windows size changd:%d, %d", static_cast<int>(width), static_cast<int>(height));
    m_windowReportTime = now;
}

void CMediaReceiver::ReportStream(uint16_t width, uint16_t height) {
    WBASELIB::WAutoLock guard(&m_qosLock);
    int reportType = 0;
    if (m_streamReported) {
        if (width == m_reportedWidth && height == m_reportedHeight) return;
        reportType = 1;
    }
    CGlobalInterface* global = GetGlobalInterface();
    if (global != nullptr && global->m_pZbpAv != nullptr)
        global->m_pZbpAv->NotifyStreamEvent(GetStreamId().c_str(), width, height, kReceiverChannel, reportType);
    m_streamReported = true;
    m_reportedWidth = width;
    m_reportedHeight = height;
}

void CMediaReceiver::ReportStreamStopped() {
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (!m_streamReported || !GetClientVersion()) return;
    CGlobalInterface* global = GetGlobalInterface();
    if (global != nullptr && global->m_pZbpAv != nullptr)
        global->m_pZbpAv->NotifyStreamEvent(GetStreamId().c_str(), m_reportedWidth, m_reportedHeight, kReceiverChannel, 2);
    m_streamReported = false;
}

void CMediaReceiver::SetUserPaused(bool paused) {
    const bool was = m_userPaused.exchange(paused);
    if (m_mediaType != MEDIA_TYPE_VIDEO) return;
    if (paused && !was) ReportStreamStopped();
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient != nullptr) m_qosClient->OnReverseForceEncodeVideoKeyframe();
}

HRESULT CMediaReceiver::OnReverseTimestamp(uint32_t captureTime, uint32_t bufferedMs, int32_t value) {
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient != nullptr)
        m_qosClient->ProcessReverseTimestamp(captureTime, bufferedMs, m_localUserId.c_str(), uint32_t(value));
    return S_OK;
}

HRESULT CMediaReceiver::OnReverseForceEncodeVideoKeyframe() {
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient != nullptr) m_qosClient->OnReverseForceEncodeVideoKeyframe();
    return S_OK;
}

HRESULT CMediaReceiver::OnReverseVideoEncChanged(uint32_t width, uint32_t height, bool svc) {
    m_reverseWidth.store(width);
    m_reverseHeight.store(height);
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient != nullptr) m_qosClient->OnReverseEncChanged(svc);
    return S_OK;
}

HRESULT CMediaReceiver::OnEventCb(CommmonEventType type, uint32_t value, uint64_t) {
    if (type == COMMON_EVENT_FIRST_DECODED) {
        if (value != 0) NoteFirstView(&FirstViewRecord::firstMedia);
        return S_OK;
    }
    if (type == COMMON_EVENT_FIRST_PRESENTED) {
        if (value != 0) FinishFirstView(&FirstViewRecord::firstRender);
        return S_OK;
    }
    return E_INVALIDARG;
}

void CMediaReceiver::NoteFirstView(uint32_t FirstViewRecord::*moment) {
    WBASELIB::WAutoLock guard(&m_firstViewLock);
    if (m_firstViewPending && m_firstView.*moment == 0) m_firstView.*moment = WBASELIB::timeGetTime();
}

void CMediaReceiver::FinishFirstView(uint32_t FirstViewRecord::*moment) {
    WBASELIB::WAutoLock guard(&m_firstViewLock);
    if (!m_firstViewPending) return;
    m_firstView.*moment = WBASELIB::timeGetTime();
    m_firstViewReports.push_back(m_firstView);
    m_firstViewPending = false;
}

void CMediaReceiver::GetFirstViewStats(IZbpMds* mds) {
    std::deque<FirstViewRecord> records;
    {
        WBASELIB::WAutoLock guard(&m_firstViewLock);
        if (mds == nullptr) return;
        records.swap(m_firstViewReports);
    }
    for (const FirstViewRecord& r : records)
        mds->OnFirstViewStats(GetStreamId().c_str(), m_mediaType, r.start, r.sessionCreated, r.firstData, r.firstMedia,
                              r.firstRender);
}

void CMediaReceiver::OnSessionCreated(uint16_t sessionId) {
    NoteFirstView(&FirstViewRecord::sessionCreated);
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        m_sessionOpen = true;
    }
    CMediaSession::OnSessionCreated(sessionId);
}

bool CMediaReceiver::OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) {
    {
        WBASELIB::WAutoLock guard(&m_firstViewLock);
        if (m_firstViewPending && !m_firstDataSeen) {
            m_firstDataSeen = true;
            m_firstView.firstData = WBASELIB::timeGetTime();
        }
    }
    return CMediaSession::OnSessionData(data, length, sessionId);
}

void CMediaReceiver::ConnectFailed() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    m_sessionOpen = false;
    m_reconnect.OnConnectFail();
}

void CMediaReceiver::OnSessionCreatFailed(uint16_t sessionId) {
    ConnectFailed();
    CMediaSession::OnSessionCreatFailed(sessionId);
}

void CMediaReceiver::OnSessionClosed(uint16_t sessionId) {
    ConnectFailed();
    CMediaSession::OnSessionClosed(sessionId);
    MarkLoggedOut();
    CGlobalInterface* global = GetGlobalInterface();
    if (m_mediaType == MEDIA_TYPE_SCREEN && m_renderId != 0 && global != nullptr && global->m_pInnerVncViewRM != nullptr)
        global->m_pInnerVncViewRM->NotifySessionEvent(m_renderId, MEDIARECEIVER_VNC_SESSION_CLOSED);
}

void CMediaReceiver::OnSessionReconnected(uint16_t sessionId) {
    CMediaSession::OnSessionReconnected(sessionId);
    CGlobalInterface* global = GetGlobalInterface();
    if (m_mediaType == MEDIA_TYPE_SCREEN && global != nullptr && global->m_pInnerVncViewRM != nullptr)
        global->m_pInnerVncViewRM->NotifySessionEvent(m_renderId, MEDIARECEIVER_VNC_SESSION_RECONNECTED);
}

void CMediaReceiver::OnStartConnect() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    m_reconnect.OnConnectStart();
    m_connectStartTime = WBASELIB::timeGetTime();
    m_connectPending = true;
}

void CMediaReceiver::OnConnectFail() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    m_reconnect.OnConnectFail();
}

void CMediaReceiver::OnConnectCancel() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    m_connectPending = false;
    m_reconnect.Reset();
}

void CMediaReceiver::OnOneSecondRecvConnectCheck() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    if (!m_connectPending || m_sessionOpen || m_reconnect.IsOnline()) return;
    const uint32_t elapsed = WBASELIB::timeGetTime() - m_connectStartTime;
    if (elapsed <= MEDIARECEIVER_CONNECT_TIMEOUT_MS) return;
    AVMP_LOG(2, "receiver start connect timeout %d", static_cast<int>(elapsed));
    m_reconnect.OnConnectFail();
}

bool CMediaReceiver::NeedReconnect() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    if (m_mediaType == MEDIA_TYPE_SCREEN && m_connectedOnce) return false;
    return m_reconnect.NeedConnect();
}

int32_t CMediaReceiver::GetReconnectState() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    return m_reconnect.GetState();
}

bool CMediaReceiver::GetQosState(AVQosState* state) {
    if (state == nullptr) return false;
    *state = AVQosState{};
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient == nullptr) return false;
    m_qosClient->GetQosState(state);
    return true;
}

void CMediaReceiver::ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation, uint32_t* frameRate,
                                   uint32_t* kbps) {
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient != nullptr) m_qosClient->ReportQosInfo(lossRate, rtt, deviation, frameRate, kbps);
}

void CMediaReceiver::Stop() {
    CMediaSession::Stop();
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        m_sessionOpen = false;
    }
    CGlobalInterface* global = GetGlobalInterface();
    if (global == nullptr) {
        AVMP_LOG(2, "FATAL Error: m_pGlobalInterface is NULL");
        return;
    }
    if (m_mediaType == MEDIA_TYPE_VIDEO) ReportStreamStopped();
    if (m_mediaType == MEDIA_TYPE_AUDIO && global->m_pAudioDevice != nullptr) {
        global->m_pAudioDevice->SetSyncTime(m_renderId, nullptr);
        global->m_pAudioDevice->SetReversedDataCallback(m_renderId, nullptr);
    }
    if (m_mediaType == MEDIA_TYPE_VIDEO && global->m_pVideoRenderManager != nullptr) {
        global->m_pVideoRenderManager->SetSyncTime(m_renderId, nullptr);
        global->m_pVideoRenderManager->SetReversedDataCallback(m_renderId, nullptr);
    }
    {
        WBASELIB::WAutoLock guard(&m_qosLock);
        if (m_qosClient != nullptr) {
            DestroyQosClient(m_qosClient);
            m_qosClient = nullptr;
        }
    }
    if (m_mediaType == MEDIA_TYPE_SCREEN && global->m_pVncRenderManager != nullptr)
        global->m_pVncRenderManager->RemoveCommonDataSink(m_renderId);
    if (m_mediaType == MEDIA_TYPE_VIDEO && global->m_pVideoRenderManager != nullptr)
        global->m_pVideoRenderManager->RemoveCommonDataSink(m_renderId);
    if (m_starting) return;
    WBASELIB::WAutoLock guard(&m_stateLock);
    m_connectStartTime = 0;
    m_connectPending = false;
}

}  // namespace wmultiavmp
