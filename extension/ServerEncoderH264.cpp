#include "extension/ServerEncoderH264.h"

#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "extension/ExtensionLog.h"

namespace zmext {

namespace vt = zmvideotoolbox;

std::shared_ptr<ServerEncoderH264> ServerEncoderH264::instance() {
    static std::shared_ptr<ServerEncoderH264> encoder = create();
    return encoder;
}

std::shared_ptr<ServerEncoderH264> ServerEncoderH264::create() {
    std::shared_ptr<ServerEncoderH264> encoder(new ServerEncoderH264());
    encoder->m_metalShaderManager = MetalShaderManager::create();
    encoder->m_metalShaderManager->setDelegate(encoder);
    std::lock_guard<std::mutex> lock(encoder->m_lock);
    encoder->initVideoToolBox();
    return encoder;
}

ServerEncoderH264::~ServerEncoderH264() {
    std::lock_guard<std::mutex> lock(m_lock);
    destoryEncoderSession();
}

int32_t ServerEncoderH264::rotationForOrientation(std::optional<int64_t> orientation) {
    if (!orientation) return 0;
    switch (*orientation) {
        case 3: return 180;
        case 6: return 270;
        case 8: return 90;
        default: return 0;
    }
}

int32_t ServerEncoderH264::bitRateForQp(int32_t qp) {
    static const std::map<std::string, int32_t> bitRateDict{{"46", 102500}, {"47", 100000}, {"50", 94500},
                                                           {"54", 87500},  {"56", 82500},  {"57", 80000},
                                                           {"58", 75250},  {"59", 75000}};
    auto it = bitRateDict.find(std::to_string(qp));
    return it == bitRateDict.end() ? 0 : it->second;
}

std::vector<uint8_t> ServerEncoderH264::annexBFromLengthPrefixed(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    if (!data) return out;
    static const uint8_t startCode[] = {0, 0, 0, 1};
    size_t offset = 0;
    while (offset + 4 < size) {
        const uint32_t length = (uint32_t(data[offset]) << 24) | (uint32_t(data[offset + 1]) << 16) |
                                (uint32_t(data[offset + 2]) << 8) | data[offset + 3];
        if (length > size - offset - 4) break;
        out.insert(out.end(), startCode, startCode + 4);
        out.insert(out.end(), data + offset + 4, data + offset + 4 + length);
        offset += 4 + length;
    }
    return out;
}

int32_t ServerEncoderH264::fps() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fps;
}
int32_t ServerEncoderH264::bitRate() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bitRate;
}
int32_t ServerEncoderH264::qp() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_qp;
}
bool ServerEncoderH264::hasSession() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_encodingSession != nullptr;
}

void ServerEncoderH264::setEncodeCallBack(EncodeCallBack callBack) {
    std::lock_guard<std::mutex> lock(m_callback->mutex);
    m_callback->callBack = std::move(callBack);
}

void ServerEncoderH264::setIsNeedForceInsertKeyframe(bool need) { m_isNeedForceInsertKeyframe = need; }

void ServerEncoderH264::initVideoToolBox() {
    const int32_t rotate = m_rotate;
    const int32_t width = zmvnc::AppExtentionTool::viewWidth(rotate);
    const int32_t height = zmvnc::AppExtentionTool::viewHeight(rotate);
    m_videoWidth = width;
    m_videoHeight = height;
    std::shared_ptr<CallbackHolder> holder = m_callback;
    std::shared_ptr<vt::CompressionSession> session;
    const int status = vt::CompressionSession::create(
        width, height, vt::kCodecH264,
        [holder, width, height, rotate](int status, const std::shared_ptr<vt::EncodedSample>& sample) {
            output(*holder, status, sample, width, height, rotate);
        },
        &session);
    extensionLog("H264: VTCompressionSessionCreate %d", status);
    if (status != vt::kNoErr) {
        extensionLog("H264: Unable to create a H264 session");
        return;
    }
    session->setRealTime(true);
    session->setMaxKeyFrameInterval(10);
    session->setExpectedFrameRate(m_fps);
    session->setAverageBitRate(m_bitRate);
    // A single number, which the session refuses: it takes only byte/period pairs.
    session->setDataRateLimits({static_cast<double>(static_cast<int64_t>(m_bitRate * 1.5))});
    session->prepareToEncodeFrames();
    m_encodingSession = std::move(session);
    extensionLog("初始化编解码结束");
}

void ServerEncoderH264::destoryEncoderSession() {
    if (!m_encodingSession) return;
    m_encodingSession->completeFrames();
    m_encodingSession->invalidate();
    m_encodingSession.reset();
}

void ServerEncoderH264::encode(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer) {
    if (!sampleBuffer) return;
    const int32_t rotate = rotationForOrientation(sampleBuffer->attachment(kRPVideoSampleOrientationKey));
    // Pictures still being converted go into the session they were converted for, not squashed
    // into the one a turn makes: a turn waits for them first (with no lock held, as their
    // submission takes m_lock).
    if (rotate != m_rotate) {
        extensionLog("H264: turning to %i, waiting for the pictures being converted", rotate);
        m_metalShaderManager->waitUntilPassesCompleted();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (rotate != m_rotate) {
        m_rotate = rotate;
        extensionLog("横竖屏切换时，需重新初始化编码器 rotate = %i", rotate);
        destoryEncoderSession();
        m_isNeedForceInsertKeyframe = true;
        initVideoToolBox();
    } else if (!m_encodingSession) {
        // The last session could not be made or refused a frame: start again with a key frame.
        m_isNeedForceInsertKeyframe = true;
        initVideoToolBox();
    }
    m_metalShaderManager->setTextureWithBuffer(sampleBuffer, rotate);
}

void ServerEncoderH264::metalShaderResult(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer,
                                          const std::shared_ptr<zmmedia::PixelBuffer>& pixelBuffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_encodingSession || !sampleBuffer) return;
    const bool forceKey = m_isNeedForceInsertKeyframe.exchange(false);
    const int status = m_encodingSession->encodeFrame(pixelBuffer, sampleBuffer->presentationTimeUs(), forceKey);
    if (status != vt::kNoErr) {
        if (forceKey) m_isNeedForceInsertKeyframe = true;
        extensionLog("H264: VTCompressionSessionEncodeFrame %d", status);
        destoryEncoderSession();
    }
}

void ServerEncoderH264::output(CallbackHolder& holder, int status, const std::shared_ptr<vt::EncodedSample>& sample,
                               int32_t width, int32_t height, int32_t rotate) {
    if (status != vt::kNoErr || !sample || !sample->dataReady) return;
    const bool keyFrame = !sample->notSync;
    std::vector<uint8_t> parameterSets;
    if (keyFrame && sample->formatDescription) {
        const uint8_t *sps = nullptr, *pps = nullptr;
        size_t spsSize = 0, ppsSize = 0;
        if (sample->formatDescription->h264ParameterSetAtIndex(0, &sps, &spsSize) == vt::kNoErr &&
            sample->formatDescription->h264ParameterSetAtIndex(1, &pps, &ppsSize) == vt::kNoErr) {
            static const uint8_t startCode[] = {0, 0, 0, 1};
            parameterSets.insert(parameterSets.end(), startCode, startCode + 4);
            parameterSets.insert(parameterSets.end(), sps, sps + spsSize);
            parameterSets.insert(parameterSets.end(), startCode, startCode + 4);
            parameterSets.insert(parameterSets.end(), pps, pps + ppsSize);
        }
    }
    const std::vector<uint8_t> nalData = annexBFromLengthPrefixed(sample->data.data(), sample->data.size());
    EncodeCallBack callBack;
    {
        std::lock_guard<std::mutex> lock(holder.mutex);
        callBack = holder.callBack;
    }
    if (callBack) callBack(nalData, width, height, rotate, keyFrame, parameterSets);
}

void ServerEncoderH264::completeFrames() {
    // The passes' results go into the session under m_lock, so the wait for them holds none.
    m_metalShaderManager->waitUntilPassesCompleted();
    // Under m_lock: the session is closed only under it, never while its queue is awaited here.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_encodingSession) m_encodingSession->completeFrames();
}

void ServerEncoderH264::updateVideoToolBox(int32_t fps, int32_t qp) {
    std::lock_guard<std::mutex> lock(m_lock);
    bool rebuild = false;
    if (fps != m_fps) {
        m_fps = fps;
        rebuild = true;
    }
    if (qp != m_qp) {
        m_qp = qp;
        const int32_t bitRate = bitRateForQp(qp);
        if (bitRate != m_bitRate) {
            m_bitRate = bitRate;
            rebuild = true;
        }
    }
    if (!rebuild) return;
    destoryEncoderSession();
    initVideoToolBox();
}

}  // namespace zmext
