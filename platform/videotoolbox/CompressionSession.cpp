#include "platform/videotoolbox/CompressionSession.h"

#include <libyuv.h>
#include <x264.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace zmvideotoolbox {

namespace {
constexpr int kMaxSide = 16384;
}

int FormatDescription::h264ParameterSetAtIndex(size_t index, const uint8_t** data, size_t* size) const {
    const std::vector<uint8_t>* set = index == 0 ? &sps : index == 1 ? &pps : nullptr;
    if (set == nullptr || set->empty()) return kParamError;
    if (data != nullptr) *data = set->data();
    if (size != nullptr) *size = set->size();
    return kNoErr;
}

namespace {
std::atomic<int> g_refusals{0};
}  // namespace

void CompressionSession::refuseNextCreations(int count) { g_refusals = std::max(count, 0); }

int CompressionSession::create(int width, int height, uint32_t codec, OutputHandler handler,
                               std::shared_ptr<CompressionSession>* session) {
    if (session == nullptr) return kParamError;
    session->reset();
    if (codec != kCodecH264 || !handler || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        width % 2 != 0 || height % 2 != 0)
        return kParamError;
    int refusals = g_refusals.load();
    while (refusals > 0 && !g_refusals.compare_exchange_weak(refusals, refusals - 1)) {
    }
    if (refusals > 0) return kEncoderNotFound;
    std::shared_ptr<CompressionSession> s(new CompressionSession(width, height, std::move(handler)));
    s->m_thread = std::thread([raw = s.get()] { raw->run(); });
    *session = std::move(s);
    return kNoErr;
}

CompressionSession::CompressionSession(int width, int height, OutputHandler handler)
    : m_width(width), m_height(height), m_handler(std::move(handler)) {}

CompressionSession::~CompressionSession() { invalidate(); }

int CompressionSession::setRealTime(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_invalid) return kInvalidSession;
    m_settings.realTime = on;
    m_settingsChanged = true;
    return kNoErr;
}

int CompressionSession::setMaxKeyFrameInterval(int frames) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_invalid) return kInvalidSession;
    m_settings.maxKeyFrameInterval = std::max(frames, 0);
    m_settingsChanged = true;
    return kNoErr;
}

int CompressionSession::setExpectedFrameRate(int fps) {
    if (fps <= 0 || fps > 1000) return kParamError;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_invalid) return kInvalidSession;
    m_settings.fps = fps;
    m_settingsChanged = true;
    return kNoErr;
}

int CompressionSession::setAverageBitRate(int bitsPerSecond) {
    if (bitsPerSecond < 0) return kParamError;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_invalid) return kInvalidSession;
    m_settings.averageBitRate = bitsPerSecond;
    m_settingsChanged = true;
    return kNoErr;
}

int CompressionSession::setDataRateLimits(const std::vector<double>& pairs) {
    if (pairs.empty() || pairs.size() % 2 != 0) return kParamError;
    double tightest = 0, bufferBits = 0;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const double bytes = pairs[i], seconds = pairs[i + 1];
        if (!(bytes > 0) || !(seconds > 0) || !std::isfinite(bytes) || !std::isfinite(seconds)) return kParamError;
        const double rate = bytes * 8 / seconds;
        if (tightest == 0 || rate < tightest) tightest = rate, bufferBits = bytes * 8;
    }
    if (tightest > 2e9) return kParamError;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_invalid) return kInvalidSession;
    m_settings.limitBitRate = int(tightest);
    m_settings.limitBufferBits = int(std::min(bufferBits, 2e9));
    m_settingsChanged = true;
    return kNoErr;
}

int CompressionSession::prepareToEncodeFrames() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_invalid ? kInvalidSession : kNoErr;
}

CompressionSession::Settings CompressionSession::settings() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_settings;
}

int CompressionSession::encodeFrame(const std::shared_ptr<zmmedia::PixelBuffer>& buffer, int64_t ptsUs,
                                    bool forceKeyFrame) {
    if (!buffer) return kParamError;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_invalid) return kInvalidSession;
    }
    const int sw = buffer->width(), sh = buffer->height();
    const int scw = (sw + 1) / 2, sch = (sh + 1) / 2;
    std::vector<uint8_t> src(size_t(sw) * sh + 2 * size_t(scw) * sch);
    uint8_t* su = src.data() + size_t(sw) * sh;
    uint8_t* sv = su + size_t(scw) * sch;
    buffer->convertToI420(src.data(), sw, su, scw, sv, scw);
    Job job;
    job.ptsUs = ptsUs;
    job.key = forceKeyFrame;
    if (sw == m_width && sh == m_height) {
        job.i420 = std::move(src);
    } else {
        const int cw = m_width / 2, ch = m_height / 2;
        job.i420.resize(size_t(m_width) * m_height + 2 * size_t(cw) * ch);
        uint8_t* du = job.i420.data() + size_t(m_width) * m_height;
        uint8_t* dv = du + size_t(cw) * ch;
        if (libyuv::I420Scale(src.data(), sw, su, scw, sv, scw, sw, sh, job.i420.data(), m_width, du, cw, dv, cw,
                              m_width, m_height, libyuv::kFilterBilinear) != 0)
            return kParamError;
    }
    std::lock_guard<std::mutex> g(m_lock);
    if (m_invalid) return kInvalidSession;
    m_jobs.push_back(std::move(job));
    m_wake.notify_all();
    return kNoErr;
}

void CompressionSession::completeFrames() {
    if (std::this_thread::get_id() == m_thread.get_id()) return;
    std::unique_lock<std::mutex> g(m_lock);
    m_idle.wait(g, [&] { return m_stop || (m_jobs.empty() && !m_busy); });
}

void CompressionSession::invalidate() {
    const bool ownThread = std::this_thread::get_id() == m_thread.get_id();
    {
        std::unique_lock<std::mutex> g(m_lock);
        if (m_joined) return;
        m_invalid = true;  // no more frames; those queued still go out (but from the handler)
        if (ownThread) {
            m_jobs.clear();
            m_stop = true;
            m_wake.notify_all();
            return;
        }
        m_idle.wait(g, [&] { return m_jobs.empty() && !m_busy; });
        m_stop = true;
        m_wake.notify_all();
        if (m_joinClaimed) {  // another caller joins the thread: wait for it
            m_idle.wait(g, [&] { return m_joined; });
            return;
        }
        m_joinClaimed = true;
    }
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> g(m_lock);
    m_joined = true;
    m_idle.notify_all();
}

void CompressionSession::run() {
    for (;;) {
        Job job;
        Settings settings;
        bool reopen = false;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait(g, [&] { return m_stop || !m_jobs.empty(); });
            if (m_stop && m_jobs.empty()) break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            reopen = m_settingsChanged;
            m_settingsChanged = false;
            settings = m_settings;
        }
        if (reopen || m_encoder == nullptr) {
            closeEncoder();
            if (!openEncoder(settings)) {
                std::lock_guard<std::mutex> g(m_lock);
                m_settingsChanged = true;  // tried again at the next frame
            }
        }
        if (m_encoder != nullptr)
            encodeJob(job);
        else
            m_handler(kEncoderFailed, nullptr);
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_busy = false;
            if (m_jobs.empty()) m_idle.notify_all();
        }
    }
    closeEncoder();
    std::lock_guard<std::mutex> g(m_lock);
    m_idle.notify_all();
}

bool CompressionSession::openEncoder(const Settings& s) {
    x264_param_t p;
    if (x264_param_default_preset(&p, s.realTime ? "ultrafast" : "veryfast", "zerolatency") != 0)
        return false;
    p.i_width = m_width;
    p.i_height = m_height;
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = uint32_t(s.fps);
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = uint32_t(s.fps);
    p.i_bframe = 0;
    p.i_threads = 1;
    p.rc.i_lookahead = 0;  // every frame comes out of the call that took it
    p.i_sync_lookahead = 0;
    p.i_keyint_max = s.maxKeyFrameInterval > 0 ? s.maxKeyFrameInterval : X264_KEYINT_MAX_INFINITE;
    p.b_annexb = 0;  // each NAL unit behind its 4-byte length
    p.b_repeat_headers = 0;
    p.i_log_level = X264_LOG_NONE;
    if (s.averageBitRate > 0) {
        p.rc.i_rc_method = X264_RC_ABR;
        p.rc.i_bitrate = std::max(1, s.averageBitRate / 1000);
    } else {
        p.rc.i_rc_method = X264_RC_CRF;
    }
    if (s.limitBitRate > 0) {
        p.rc.i_vbv_max_bitrate = std::max(1, s.limitBitRate / 1000);
        p.rc.i_vbv_buffer_size = std::max(1, s.limitBufferBits / 1000);
    }
    if (x264_param_apply_profile(&p, "baseline") != 0) return false;
    m_encoder = x264_encoder_open(&p);
    if (m_encoder == nullptr) return false;
    x264_nal_t* nals = nullptr;
    int count = 0;
    auto format = std::make_shared<FormatDescription>();
    format->width = m_width;
    format->height = m_height;
    if (x264_encoder_headers(m_encoder, &nals, &count) < 0) {
        closeEncoder();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (nals[i].i_payload <= 4) continue;
        std::vector<uint8_t> body(nals[i].p_payload + 4, nals[i].p_payload + nals[i].i_payload);
        if (nals[i].i_type == NAL_SPS && format->sps.empty()) format->sps = std::move(body);
        if (nals[i].i_type == NAL_PPS && format->pps.empty()) format->pps = std::move(body);
    }
    m_format = std::move(format);
    m_frameIndex = 0;
    return true;
}

void CompressionSession::closeEncoder() {
    if (m_encoder != nullptr) x264_encoder_close(m_encoder);
    m_encoder = nullptr;
}

void CompressionSession::encodeJob(Job& job) {
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    const int cw = m_width / 2, ch = m_height / 2;
    in.img.plane[0] = job.i420.data();
    in.img.plane[1] = job.i420.data() + size_t(m_width) * m_height;
    in.img.plane[2] = in.img.plane[1] + size_t(cw) * ch;
    in.img.i_stride[0] = m_width;
    in.img.i_stride[1] = in.img.i_stride[2] = cw;
    in.i_pts = m_frameIndex++;
    in.i_type = job.key ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int bytes = x264_encoder_encode(m_encoder, &nals, &count, &in, &out);
    if (bytes < 0) {
        m_handler(kEncoderFailed, nullptr);
        return;
    }
    if (bytes == 0) return;  // nothing held back: no lookahead, no B-frames
    auto sample = std::make_shared<EncodedSample>();
    sample->data.assign(nals[0].p_payload, nals[0].p_payload + bytes);
    sample->presentationTimeUs = job.ptsUs;
    sample->notSync = !out.b_keyframe;
    sample->formatDescription = m_format;
    m_handler(kNoErr, sample);
}

}  // namespace zmvideotoolbox
