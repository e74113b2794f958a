#include "ZODudu/ROdaVU/ios/VideoRenderIOS.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/ROdaVU/ios/ViewRenderIOS.h"
#include "ZODudu/WVideo/TImageFilter.h"
#include "framecore/base/WTime.h"

namespace vncview::ios {

namespace {

constexpr uint64_t kRetryCreateMs = 15000;

bool SameRect(const tagRECT& a, const tagRECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

CVncVideoRenderIOS::~CVncVideoRenderIOS() { Release(); }

bool CVncVideoRenderIOS::Init(void* parent) {
    Release();
    // Parent, time and render format are kept when the view cannot be made as well: Draw
    // tries again with them during the first 15 s.
    m_parent = parent;
    m_renderFormat.biSize = 40;
    m_renderFormat.biPlanes = 1;
    m_renderFormat.biBitCount = 16;
    m_initTime = WBASELIB::GetTickCount64();
    m_view = ViewRenderIOS_Create(parent);
    if (m_view == nullptr) {
        VNCMP_LOG("CreateNativeWindow failed.\n");
        return false;
    }
    AdjustZoom();
    return true;
}

void CVncVideoRenderIOS::Release() {
    free(m_convertBuffer);
    m_convertBuffer = nullptr;
    m_convertCapacity = 0;
    TImage_Convert_Destroy(m_converter);
    m_converter = nullptr;
    m_inFormat = {};
    m_renderFormat = {};
    if (m_view != nullptr) ViewRenderIOS_Destroy(m_view);
    m_view = nullptr;
}

bool CVncVideoRenderIOS::AdjustZoom() {
    const int vw = m_inFormat.biWidth, vh = m_inFormat.biHeight;
    if (vw < 1 || vh < 1 || m_view == nullptr) return false;
    int W = 0, H = 0;
    if (!ViewRenderIOS_GetWindowSize(m_view, &W, &H)) return false;
    const double fit = std::min({double(W) / vw, double(H) / vh, 1.0});
    tagRECT d = m_dstRect;
    if (d.left >= W || d.right < 1 || d.top >= H || d.bottom < 1) d = tagRECT{0, 0, W, H};
    const double inner = std::min(double(d.right - d.left) / vw, double(d.bottom - d.top) / vh);
    const double scale = std::max(fit, inner);
    const int sw = int(scale * vw), sh = int(scale * vh);
    d.left += (d.right - d.left - sw) / 2;
    d.top += (d.bottom - d.top - sh) / 2;
    d.right = d.left + sw;
    d.bottom = d.top + sh;
    const tagRECT visible{std::max(d.left, 0), std::max(d.top, 0), std::min(d.right, W), std::min(d.bottom, H)};
    tagRECT src{};
    if (sw != 0 && sh != 0) {
        src.left = int(int64_t(visible.left - d.left) * vw / sw);
        src.right = int(int64_t(visible.right - d.left) * vw / sw);
        src.top = int(int64_t(visible.top - d.top) * vh / sh);
        src.bottom = int(int64_t(visible.bottom - d.top) * vh / sh);
    }
    m_dstRect = d;
    m_visibleRect = visible;
    m_srcRect = src;
    m_lastWidth = W;
    m_lastHeight = H;
    return true;
}

bool CVncVideoRenderIOS::CheckWindowSize(int* width, int* height) {
    if (m_view == nullptr) return false;
    int w = 0, h = 0;
    if (!ViewRenderIOS_GetWindowSize(m_view, &w, &h)) return false;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    if (w == m_lastWidth && h == m_lastHeight) return true;
    VNCMP_LOG("Wnd %p size changed Last Size = %d, %d   Current Size = %d, %d.\n", m_view, m_lastWidth, m_lastHeight, w,
              h);
    m_dstRect = tagRECT{};
    return AdjustZoom();
}

bool CVncVideoRenderIOS::SetVideoFormat(const tagBITMAPINFOHEADER& fmt) {
    if (fmt.biWidth <= 0 || fmt.biHeight <= 0) {
        VNCMP_LOG("CVncVideoRenderIOS::SetVideoFormat failed,invalid input format.\n");
        return false;
    }
    if (memcmp(&fmt, &m_inFormat, sizeof fmt) == 0) {
        VNCMP_LOG("CVncVideoRenderIOS::SetVideoFormat,format unchanged.\n");
        return true;
    }
    TImage_Convert_Destroy(m_converter);
    m_converter = nullptr;
    m_renderFormat.biSize = 40;
    m_renderFormat.biPlanes = 1;
    m_renderFormat.biBitCount = 16;
    m_renderFormat.biCompression = 0;
    m_renderFormat.biWidth = fmt.biWidth;
    m_renderFormat.biHeight = fmt.biHeight;
    const uint64_t renderSize = uint64_t(fmt.biWidth) * uint64_t(fmt.biHeight) * 2;
    m_renderFormat.biSizeImage = uint32_t(renderSize);
    if (!(fmt.biCompression == m_renderFormat.biCompression && fmt.biBitCount == m_renderFormat.biBitCount &&
          fmt.biPlanes == m_renderFormat.biPlanes)) {
        m_converter = TImage_Convert_Create();
        if (m_converter == nullptr) {
            VNCMP_LOG("CVncVideoRenderIOS::SetVideoFormat,TImage_Convert_Create failed.\n");
            return false;
        }
        if (!TImage_Convert_SetFormat(m_converter, fmt, m_renderFormat, true)) {
            // A converter that cannot take the pair would draw nothing: drop it, frames are
            // then dropped until a format it can take arrives.
            TImage_Convert_Destroy(m_converter);
            m_converter = nullptr;
            return false;
        }
        VNCMP_LOG("TImage_Convert_SetFormat::SetVideoFormat,In compression = %u,bitcount = %d,render compression = "
                  "%u,bitcount = %d.\n",
                  fmt.biCompression, fmt.biBitCount, m_renderFormat.biCompression, m_renderFormat.biBitCount);
        if (renderSize > UINT32_MAX) return false;
        if (m_convertCapacity < renderSize) {
            free(m_convertBuffer);
            m_convertCapacity = 0;
            m_convertBuffer = static_cast<unsigned char*>(malloc(size_t(renderSize)));
            if (m_convertBuffer == nullptr) {
                VNCMP_LOG("CVncVideoRenderIOS::SetVideoFormat,aligned_malloc failed.\n");
                return false;
            }
            m_convertCapacity = uint32_t(renderSize);
        }
    }
    m_inFormat = fmt;
    int W = 0, H = 0;
    if (m_view != nullptr && ViewRenderIOS_GetWindowSize(m_view, &W, &H)) m_dstRect = tagRECT{0, 0, W, H};
    AdjustZoom();
    VNCMP_LOG("Set render video input format,width = %d,height = %d,bitcount = %d,compression = %u.\n", fmt.biWidth,
              fmt.biHeight, fmt.biBitCount, fmt.biCompression);
    return true;
}

void CVncVideoRenderIOS::Draw(unsigned char* data, size_t available) {
    if (m_view == nullptr && m_parent != nullptr && WBASELIB::GetTickCount64() - m_initTime <= kRetryCreateMs) {
        m_view = ViewRenderIOS_Create(m_parent);
        if (m_view == nullptr) VNCMP_LOG("CreateNativeWindow failed.\n");
        else AdjustZoom();
    }
    if (data == nullptr || m_view == nullptr || available < m_inFormat.biSizeImage) return;
    const bool needsConverter = m_inFormat.biCompression != m_renderFormat.biCompression ||
                                m_inFormat.biBitCount != m_renderFormat.biBitCount;
    if (needsConverter && m_converter == nullptr) return;
    if (!CheckWindowSize(nullptr, nullptr)) return;
    unsigned char* pixels = data;
    if (m_converter != nullptr && m_convertBuffer != nullptr) {
        const int inBytes = m_inFormat.biBitCount / 8;
        TImage_Convert_Convert(m_converter, data, m_inFormat.biSizeImage, m_inFormat.biWidth * inBytes, m_convertBuffer,
                               m_renderFormat.biWidth * 2);
        pixels = m_convertBuffer;
        ViewRenderIOS_Draw(m_view, pixels, m_renderFormat.biSizeImage, m_renderFormat.biWidth, m_renderFormat.biHeight);
        return;
    }
    ViewRenderIOS_Draw(m_view, pixels, m_inFormat.biSizeImage, m_inFormat.biWidth, m_inFormat.biHeight);
}

int CVncVideoRenderIOS::SetDstRect(const tagRECT* r) {
    if (r == nullptr) return 0;
    VNCMP_LOG("SetDstRect: %d %d %d %d.\n", r->left, r->top, r->right, r->bottom);
    if (SameRect(*r, m_dstRect)) return 0;
    m_dstRect = *r;
    AdjustZoom();
    return 1;
}

bool CVncVideoRenderIOS::GetWindowSize(int* width, int* height) {
    if (m_view == nullptr) return false;
    return ViewRenderIOS_GetWindowSize(m_view, width, height);
}

void CVncVideoRenderIOS::SetRenderWnd(void* parent) {
    m_parent = parent;
    if (parent == nullptr) {
        // The view goes, the picture's formats stay: the window keeps its native format (a
        // host format change is still taken) and a new parent shows the picture again.
        const tagBITMAPINFOHEADER input = m_inFormat, render = m_renderFormat;
        Release();
        m_inFormat = input;
        m_renderFormat = render;
        return;
    }
    if (m_view != nullptr) {
        ViewRenderIOS_SetParent(m_view, parent);
        return;
    }
    const tagBITMAPINFOHEADER copy = m_inFormat;
    Init(parent);
    SetVideoFormat(copy);
}

}  // namespace vncview::ios
