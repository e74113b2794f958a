#include "ZODudu/WVideo/Render/render_proxy_base.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "ZODudu/WVideo/TImageFilter.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTextConv.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace wvideo {

namespace {

constexpr const char* kProxyBaseSource = "ZODudu/WVideo/Render/render_proxy_base";

bool SameRect(const tagRECT& a, const tagRECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

int64_t ReadVisualResolution() {
    int64_t value = 20;
    IConfigCenter* center = WVideo::g_pVideoConfigCenter.load(std::memory_order_acquire);
    if (center != nullptr && center->GetInt64(kVisualResolutionKey, &value)) {
        if (value < 20) value = 20;
        if (value > 200) value = 200;
        return value;
    }
    return 20;
}

void PutLE16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

RenderProxyBase::RenderProxyBase(uint32_t renderId, void* window, const WBASE_NOTIFY& notify)
    : m_renderId(renderId), m_hWnd(window), m_notify(notify), m_visualResolution(ReadVisualResolution()) {
    if (window != nullptr) {
        WBASELIB::WAutoLock lock(&m_lock);
        m_renderKind = RENDER_IMP_PLATFORM;
        m_pRender = RenderBase::CreateRender(RENDER_IMP_PLATFORM);
        m_pRender->Init(window);
        m_bRenderCreated = true;
    }
    if (window != nullptr) CalcRenderWinPos();
}

RenderProxyBase::~RenderProxyBase() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_bRenderCreated) {
        m_textWriter.ClearText();
        delete m_pRender;
        m_pRender = nullptr;
        m_bRenderCreated = false;
    }
}

void RenderProxyBase::Show(bool show) {
    m_bShow = show;
    if (!show) return;
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_pRender != nullptr) m_pRender->OnShow();
}

int32_t RenderProxyBase::ReadLastFrame2(unsigned char*, unsigned int, unsigned int*, tagBITMAPINFOHEADER*) {
    return int32_t(0x80004001);
}

void RenderProxyBase::SetDisplayMode(int mode) {
    WBASELIB::WAutoLock lock(&m_lock);
    m_displayMode = mode;
    if (m_pRender != nullptr) m_pRender->SetDisplayMode(mode);
}

void RenderProxyBase::SetRenderWnd(void* window) {
    WVIDEO_LOG(kProxyBaseSource, "SetRenderWnd: Begin");
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_hWnd = window;
        if (m_pRender != nullptr) m_pRender->SetRenderWnd(window);
    }
    WVIDEO_LOG(kProxyBaseSource, "SetRenderWnd: End");
}

void RenderProxyBase::SetRawDataCallback(void* user, int (*frameCallback)(void*, VideoFrame*),
                                         bool (*rectCallback)(void*, tagRECT*)) {
    WBASELIB::WAutoLock lock(&m_lock);
    m_rawUser = user;
    m_rawFrameCallback = frameCallback;
    m_rawRectCallback = rectCallback;
}

void RenderProxyBase::ShowText(const wchar_t* text) { m_textWriter.SetText(text); }

void RenderProxyBase::ShowText2(const wchar_t* text, unsigned int color, int num, int den, int xPos, int yPos) {
    m_textWriter.SetText2(text, color, xPos, yPos, den != 0 ? float(num) / float(den) : 0.0f);
}

void RenderProxyBase::ShowText3(int textIndex, const wchar_t* text, unsigned int color, int num, int den, int xPos,
                                int yPos) {
    m_textWriter.SetText3(textIndex, text, color, xPos, yPos, den != 0 ? float(num) / float(den) : 0.0f);
}

void RenderProxyBase::OnDraw() { DoDrawLastFrame(); }

void RenderProxyBase::GetRenderPos(tagRECT* rect) {
    if (rect == nullptr) return;
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_pRender != nullptr) m_pRender->GetDrawRect(rect);
}

void RenderProxyBase::GetRenderWinPos(tagRECT* rect) {
    if (rect == nullptr) return;
    WBASELIB::WAutoLock lock(&m_posLock);
    *rect = m_renderWinPos;
}

void RenderProxyBase::SetRenderWinPos(tagRECT* rect) {
    if (rect == nullptr) return;
    WBASELIB::WAutoLock lock(&m_lock);
    m_manualRect = *rect;
    m_manualPos = true;
}

void RenderProxyBase::SetForbidRender(bool forbid) { m_bForbidRender = forbid; }

void RenderProxyBase::SetRender(RenderImp kind) {
    WVIDEO_LOG(kProxyBaseSource, "SetRender: begin.");
    {
        WBASELIB::WAutoLock lock(&m_lock);
        if (kind == m_renderKind) return;
        m_renderKind = kind;
        if (m_pRender != nullptr) {
            m_pRender->Release();
            delete m_pRender;
            m_pRender = nullptr;
            WVIDEO_LOG(kProxyBaseSource, "SetRender: delete m_pRender.");
        }
        m_pRender = RenderBase::CreateRender(kind);
        m_pRender->Init(m_hWnd);
        m_bRenderCreated = true;
    }
    CalcRenderWinPos();
    WVIDEO_LOG(kProxyBaseSource, "SetRender: end.");
}

void RenderProxyBase::NotifyEvent(int event, long param) {
    if (m_notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || m_notify.pCallback == nullptr) return;
    m_notify.pCallback(m_notify.nMsgID, uint64_t(int64_t(event)), int64_t(param), 0, m_notify.dwUserData);
}

void RenderProxyBase::CalcRenderWinPos() {
    void* user = nullptr;
    bool (*rectCallback)(void*, tagRECT*) = nullptr;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        user = m_rawUser;
        rectCallback = m_rawRectCallback;
    }
    bool callbackSays = false;
    tagRECT callbackRect;
    if (rectCallback != nullptr) callbackSays = rectCallback(user, &callbackRect);

    tagRECT r;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        if (m_manualPos) {
            r = m_manualRect;
        } else if (m_pRender != nullptr) {
            tagRECT w;
            m_pRender->GetWinRect(&w);
            if (SameRect(w, m_lastWinRect)) {
                r = m_lastCalcRect;
            } else {
                m_lastWinRect = w;
                double width = double(w.right) - double(w.left);
                double height = double(w.bottom) - double(w.top);
                tagRECT display;
                m_pRender->GetDisplayRect(&display);
                const double displayW = double(display.right) - double(display.left);
                const double displayH = double(display.bottom) - double(display.top);
                double screenW = 0, screenH = 0;
                if (width != 0 && height != 0 && displayW != 0 && displayH != 0) m_pRender->GetMonitorSize(&screenW, &screenH);
                if (width != 0 && height != 0 && displayW != 0 && displayH != 0 && screenW != 0 && screenH != 0) {
                    const double diagonal = std::sqrt(screenW * screenW + screenH * screenH);
                    const double distance =
                        diagonal >= 18 ? diagonal * 8 / 4.918893304316412 : std::pow(1.2, diagonal * 0.6 + 5.6) + 8;
                    const double d = 1.0 / (distance * 2 * std::tan(double(m_visualResolution) * 3.14159265 / 648000 * 0.5));
                    const double imageW = width / displayW * screenW * d;
                    const double imageH = height / displayH * screenH * d;
                    WVIDEO_LOG(kProxyBaseSource,
                               "CalcRenderWinPos dbWndWidth[%f] dbWndHeight[%f] dbImageW[%f] dbImageH[%f]dbMonitorW[%f] "
                               "dbMonitorH[%f] dbDistance[%f]",
                               width, height, imageW, imageH, screenW, screenH, distance);
                    if (imageW * imageH < width * height) {
                        width = imageW;
                        height = imageH;
                    }
                }
                r.left = w.left;
                r.top = w.top;
                r.right = int32_t(double(w.left) + width);
                r.bottom = int32_t(double(w.top) + height);
                m_lastCalcRect = r;
            }
        }
    }
    if (callbackSays) {
        const int64_t callbackArea =
            int64_t(callbackRect.right - callbackRect.left) * int64_t(callbackRect.bottom - callbackRect.top);
        const int64_t area = int64_t(r.right - r.left) * int64_t(r.bottom - r.top);
        if (callbackArea > area) r = callbackRect;
    }
    WBASELIB::WAutoLock lock(&m_posLock);
    m_renderWinPos = r;
}

bool RenderProxyBase::WritePicFile(unsigned char* data, unsigned int length, const tagBITMAPINFOHEADER& format,
                                   const char* path) {
    if (path == nullptr || data == nullptr || format.biWidth <= 0 || format.biHeight == 0) return false;
    const int32_t width = format.biWidth;
    const uint64_t height = format.biHeight < 0 ? uint64_t(-int64_t(format.biHeight)) : uint64_t(format.biHeight);
    // Rows of a BMP are padded to 4 bytes; the file's sizes are 32-bit.
    const uint64_t stride64 = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
    const int64_t srcStride = int64_t(width) * (format.biBitCount / 8);
    if (stride64 * height + 54 > UINT32_MAX || stride64 > INT32_MAX || srcStride > INT32_MAX) {
        WVIDEO_LOG(kProxyBaseSource, "ERR:WritePicFile: picture of %d x %llu too large for [%s].", width,
                   static_cast<unsigned long long>(height), path);
        return false;
    }
    const uint32_t stride = uint32_t(stride64);
    tagBITMAPINFOHEADER out{};
    out.biSize = 40;
    out.biWidth = width;
    out.biHeight = format.biHeight;
    out.biPlanes = 1;
    out.biBitCount = 24;
    out.biCompression = 0;
    out.biSizeImage = stride * uint32_t(height);

    void* converter = TImage_Convert_Create();
    if (converter == nullptr) return false;
    std::vector<uint8_t> image(out.biSizeImage);
    bool converted = TImage_Convert_SetFormat(converter, format, out, false) != 0;
    if (converted) {
        converted = TImage_Convert_Convert(converter, data, length, int(srcStride), image.data(),
                                           int(stride)) == 0;
    }
    TImage_Convert_Destroy(converter);
    if (!converted) {
        WVIDEO_LOG(kProxyBaseSource, "ERR:WritePicFile: convert picture for [%s] failed.", path);
        return false;
    }

    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        WVIDEO_LOG(kProxyBaseSource, "ERR:WritePicFile: Open file [%s] failed.", path);
        return false;
    }
    std::vector<uint8_t> header;
    header.push_back('B');
    header.push_back('M');
    PutLE32(header, out.biSizeImage + 54);
    PutLE16(header, 0);
    PutLE16(header, 0);
    PutLE32(header, 54);
    PutLE32(header, out.biSize);
    PutLE32(header, uint32_t(out.biWidth));
    PutLE32(header, uint32_t(out.biHeight));
    PutLE16(header, out.biPlanes);
    PutLE16(header, out.biBitCount);
    PutLE32(header, out.biCompression);
    PutLE32(header, out.biSizeImage);
    for (int i = 0; i < 4; ++i) PutLE32(header, 0);
    bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                   std::fwrite(image.data(), 1, image.size(), file) == image.size();
    written = std::fclose(file) == 0 && written;
    if (!written) WVIDEO_LOG(kProxyBaseSource, "ERR:WritePicFile: Write file [%s] failed.", path);
    return written;
}

bool RenderProxyBase::NarrowSavePath(const wchar_t* path, char (&narrow)[1024], const char* source) {
    if (path == nullptr || std::wcslen(path) >= 256 ||
        WBASELIB::ConvertUnicodeToUtf8(path, narrow, sizeof narrow) < 1) {
        WVIDEO_LOG(source, "SavePicture, Invalid args");
        return false;
    }
    return true;
}

}  // namespace wvideo
