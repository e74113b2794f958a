#include "ZODudu/WVideo/Render/render_proxy_raw_video.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WTime.h"

namespace wvideo {

namespace {
constexpr const char* kRawProxySource = "ZODudu/WVideo/Render/render_proxy_raw_video";
}  // namespace

RenderProxyRawVideo::RenderProxyRawVideo(uint32_t renderId, void* window, const WBASE_NOTIFY& notify,
                                         uint32_t streamId)
    : RenderProxyBase(renderId, window, notify), m_streamId(streamId) {
    m_logWindowStart = WBASELIB::GetTickCount();
    m_rateWindowStart = m_logWindowStart;
}

RenderProxyRawVideo::~RenderProxyRawVideo() { Destroy(); }

void RenderProxyRawVideo::Open() {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queueStopped = false;
}

void RenderProxyRawVideo::Destroy() {
    PreDestory();
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_pRender != nullptr) m_pRender->Release();
    std::free(m_textCopy);
    m_textCopy = nullptr;
    m_textCopySize = 0;
}

void RenderProxyRawVideo::PreDestory() {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queueStopped = true;
        m_queue.clear();
    }
    m_queueCv.notify_all();
}

int32_t RenderProxyRawVideo::Pause(bool pause) {
    m_bPaused = pause;
    return 0;
}

int RenderProxyRawVideo::GetImgBitcount(uint32_t fourcc) {
    const auto is = [fourcc](const char* code) {
        return fourcc == MakeFourCC(code[0], code[1], code[2], code[3]);
    };
    if (is("raw ") || is("RGB3") || is("BGR3") || is("24BG")) return 24;
    if (is("YUY2") || is("R444") || is("RGBO") || is("RGBP")) return 16;
    if (is("BGRA") || is("ARGB") || is("RGBA") || is("ABGR")) return 32;
    return 12;
}

tagBITMAPINFOHEADER RenderProxyRawVideo::CurrentFormat() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_format;
}

uint32_t RenderProxyRawVideo::DrawnPictures() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_drawnTotal;
}

void RenderProxyRawVideo::GetState(VideoRender_State* state) {
    if (state == nullptr) return;
    WBASELIB::WAutoLock lock(&m_lock);
    state->nFrameRate = int32_t(m_rawFrameRate);
    state->nBitrate = 0;
    state->nEncoderID = 0;
    state->dwWidth = uint32_t(m_format.biWidth);
    state->dwHeight = uint32_t(m_format.biHeight);
}

bool RenderProxyRawVideo::SavePicture(const wchar_t* path) {
    char narrow[1024];
    if (!NarrowSavePath(path, narrow, kRawProxySource)) return false;
    WBASELIB::WAutoLock lock(&m_lock);
    m_savePath = narrow;
    m_bSaveRequest = true;
    return true;
}

void RenderProxyRawVideo::WriteFitAllType(VideoFrame* frame) {
    if (frame == nullptr || frame->data == nullptr) return;
    tagBITMAPINFOHEADER format{};
    format.biWidth = int32_t(frame->width);
    format.biHeight = int32_t(frame->height);
    format.biCompression = frame->fourcc;
    format.biSizeImage = frame->length;
    format.biBitCount = uint16_t(GetImgBitcount(frame->fourcc));
    if (!m_textWriter.IsSupportFormat(format, nullptr, false)) return;

    void* user = nullptr;
    int (*frameCallback)(void*, VideoFrame*) = nullptr;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        user = m_rawUser;
        frameCallback = m_rawFrameCallback;
    }
    if (frameCallback != nullptr) frameCallback(user, frame);
    if (!m_bShow || m_bForbidRender) return;

    bool changed = false;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        if (std::memcmp(&format, &m_format, sizeof format) != 0) {
            m_format = format;
            m_textWriter.SetVideoFormat(format);
            m_bFormatChanged = true;
            m_rateWindowStart = WBASELIB::GetTickCount();
            m_rateFrames = 0;
            changed = true;
        }
    }
    // The owner hears of the new size with no lock held: it may call the proxy back.
    if (changed) NotifyEvent(kRenderEventNewPictureSize, long(m_renderId));

    WBASELIB::WAutoLock lock(&m_lock);
    DoDraw(frame->data, frame->length);
    ++m_rateFrames;
    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t elapsed = now - m_rateWindowStart;
    if (elapsed >= 2000) {
        m_rawFrameRate = m_rateFrames * 1000 / elapsed;
        m_rateWindowStart = now;
        m_rateFrames = 0;
    }
}

// Under the proxy lock: the renderer may not be replaced while it draws.
void RenderProxyRawVideo::DoDraw(unsigned char* data, unsigned int length) {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_bFormatChanged) {
        if (m_pRender != nullptr) m_pRender->SetSourceFormat(m_format);
        m_bFormatChanged = false;
    }
    unsigned char* picture = data;
    if (m_textWriter.GetTextCount() < 1) {
        std::free(m_textCopy);
        m_textCopy = nullptr;
        m_textCopySize = 0;
    } else if (length == m_format.biSizeImage) {
        if (m_textCopy != nullptr && m_textCopySize != m_format.biSizeImage) {
            std::free(m_textCopy);
            m_textCopy = nullptr;
            m_textCopySize = 0;
        }
        if (m_textCopy == nullptr && m_format.biSizeImage > 0) {
            m_textCopy = static_cast<unsigned char*>(std::malloc(m_format.biSizeImage));
            if (m_textCopy != nullptr) m_textCopySize = m_format.biSizeImage;
        }
        if (m_textCopy != nullptr) {
            std::memcpy(m_textCopy, data, m_textCopySize);
            tagPOINT org;
            int fontHeight = 0;
            if (m_pRender != nullptr) {
                m_pRender->GetVideoOrg(&org);
                fontHeight = m_pRender->GetFontH();
            }
            m_textWriter.WriteText2(m_textCopy, m_format.biWidth * (m_format.biBitCount / 8), org.x, org.y, fontHeight);
            picture = m_textCopy;
        }
    }
    if (m_bSaveRequest) {
        WritePicFile(picture, length, m_format, m_savePath.c_str());
        m_bSaveRequest = false;
    }
    if (m_format.biSizeImage == length) {
        if (m_pRender != nullptr) m_pRender->Draw(picture, length);
        ++m_drawnSinceLog;
        ++m_drawnTotal;
    }
}

bool RenderProxyRawVideo::WaitPicture(Picture* out) {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queueCv.wait_for(lock, std::chrono::milliseconds(m_pictureWaitMs.load()),
                       [this] { return m_queueStopped || !m_queue.empty(); });
    if (m_queue.empty()) return false;
    *out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void RenderProxyRawVideo::DoProcess(unsigned int now, unsigned int* consumed, unsigned int* next) {
    if (consumed == nullptr || next == nullptr) return;
    uint32_t lastProcess = 0, interval = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        lastProcess = m_lastProcessTime;
        interval = m_processInterval;
    }
    const uint32_t elapsed = now - lastProcess;
    if (elapsed < interval) {
        *consumed = 0;
        *next = interval - elapsed;
        return;
    }
    Picture picture;
    if (!WaitPicture(&picture)) {
        // Nothing to draw: the render thread comes back after one interval.
        *consumed = 0;
        *next = interval;
        return;
    }
    DoDraw(picture.bytes.data(), uint32_t(picture.bytes.size()));
    const uint32_t done = WBASELIB::GetTickCount();
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_lastProcessTime = now;
    }
    *consumed = done - now;
    *next = interval;
    VideoRawAndDrawLog(now);
}

void RenderProxyRawVideo::VideoRawAndDrawLog(uint32_t now) {
    WBASELIB::WAutoLock lock(&m_lock);
    if (!m_logWindowStarted) {
        m_logWindowStarted = true;
        m_logWindowStart = now;
        return;
    }
    const uint32_t elapsed = now - m_logWindowStart;
    if (elapsed < 5000) return;
    WVIDEO_LOG(kRawProxySource,
               "{\"title\":\"%s\",\"stmid\":%u,\"rawBitCount\":%d,\"raww\":%d,\"rawh\":%d,\"renderfr\":%u,\"render\":\"%s\"}",
               "vidrenderraw", m_streamId, int(m_format.biBitCount), m_format.biWidth, m_format.biHeight,
               m_drawnSinceLog * 1000 / elapsed, m_bShow ? "true" : "false");
    m_logWindowStart = now;
    m_drawnSinceLog = 0;
}

}  // namespace wvideo
