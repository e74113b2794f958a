#include "ZODudu/WVideo/Render/VideoRenderIOS.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZODudu/WVideo/Render/IOSRenderView.h"
#include "ZODudu/WVideo/TImageFilter.h"
#include "ZODudu/WVideo/WVideo.h"

namespace wvideo {

namespace {

constexpr const char* kRendererSource = "ZODudu/WVideo/Render/VideoRenderIOS";

bool IsRgbFamily(uint32_t compression) {
    return compression == 0 || compression == 3 || compression == MakeFourCC('R', 'G', 'B', '5') ||
           compression == MakeFourCC('R', 'G', 'B', '6');
}

}  // namespace

CVideoRenderIOS::CVideoRenderIOS() = default;

CVideoRenderIOS::~CVideoRenderIOS() = default;

bool CVideoRenderIOS::Init(void* window) {
    Release();
    m_outFormat.biSize = 40;
    m_outFormat.biPlanes = 3;
    m_outFormat.biBitCount = 12;
    m_outFormat.biCompression = kFourCCI420;
    m_hWnd = window;
    m_view = IOSRenderView_Create(window);
    return true;
}

void CVideoRenderIOS::Release() {
    if (m_view != nullptr) {
        IOSRenderView_Destroy(m_view);
        m_view = nullptr;
    }
    std::free(m_buffer);
    m_buffer = nullptr;
    m_bufferSize = 0;
    if (m_converter != nullptr) TImage_Convert_Destroy(m_converter);
    m_converter = nullptr;
    m_converterFlips = false;
    m_inFormat = tagBITMAPINFOHEADER{};
    m_outFormat = tagBITMAPINFOHEADER{};
    m_hWnd = nullptr;
}

bool CVideoRenderIOS::SetSourceFormat(const tagBITMAPINFOHEADER& bih) {
    if (bih.biWidth == 0 || bih.biHeight == 0) return false;
    if (std::memcmp(&bih, &m_inFormat, sizeof bih) == 0) return true;
    // The picture the view gets, from the sides alone (the stated image size is the caller's).
    const uint64_t outSize = uint64_t(std::llabs(int64_t(bih.biWidth))) * uint64_t(std::llabs(int64_t(bih.biHeight))) *
                             uint64_t(m_outFormat.biBitCount) / 8;
    if (outSize > UINT32_MAX) return false;
    if (m_converter != nullptr) TImage_Convert_Destroy(m_converter);
    m_converter = nullptr;
    m_converterFlips = false;

    m_outFormat.biWidth = bih.biWidth;
    m_outFormat.biHeight = bih.biHeight;
    m_outFormat.biSizeImage = uint32_t(outSize);
    if (bih.biCompression != m_outFormat.biCompression || bih.biBitCount != m_outFormat.biBitCount) {
        m_converter = TImage_Convert_Create();
        if (m_converter == nullptr) return false;
        // RGB-family rows run bottom-up and must be turned upright. The converter already flips
        // whenever its packed side is RGB (its flag asks for a flip on top of that), so the flag
        // stays off: setting it would cancel the converter's own flip and show the picture upside
        // down.
        const bool flip = IsRgbFamily(bih.biCompression) != IsRgbFamily(m_outFormat.biCompression);
        // A pair the converter cannot take would draw garbage: refused like a failed creation.
        if (TImage_Convert_SetFormat(m_converter, bih, m_outFormat, false) == 0) {
            TImage_Convert_Destroy(m_converter);
            m_converter = nullptr;
            return false;
        }
        m_converterFlips = flip;
        if (m_buffer != nullptr && m_bufferSize < m_outFormat.biSizeImage) {
            std::free(m_buffer);
            m_buffer = nullptr;
            m_bufferSize = 0;
        }
        if (m_buffer == nullptr) {
            m_buffer = static_cast<unsigned char*>(std::malloc(m_outFormat.biSizeImage));
            if (m_buffer == nullptr) return false;
            m_bufferSize = m_outFormat.biSizeImage;
        }
    }
    m_inFormat = bih;
    WVIDEO_LOG(kRendererSource,
               "Set render video input format,width = %d,height = %d,bitcount = %d,compression = %u.\n", bih.biWidth,
               bih.biHeight, int(bih.biBitCount), bih.biCompression);
    return true;
}

void CVideoRenderIOS::SetRenderWnd(void* window) {
    const tagBITMAPINFOHEADER format = m_inFormat;
    Init(window);
    SetSourceFormat(format);
}

void CVideoRenderIOS::SetDisplayMode(int mode) {
    m_displayMode = mode;
    IOSRenderView_SetDisplayMode(m_view, mode);
}

void CVideoRenderIOS::Draw(unsigned char* data, unsigned int length) {
    const bool differs =
        m_inFormat.biCompression != m_outFormat.biCompression || m_inFormat.biBitCount != m_outFormat.biBitCount;
    // Without a converter the view reads a whole picture of the sides: a shorter frame is not one,
    // whatever size the format states.
    if (data != nullptr && length == m_inFormat.biSizeImage && m_inFormat.biSizeImage != 0 &&
        (differs ? m_converter != nullptr : length >= m_outFormat.biSizeImage)) {
        unsigned char* frame = data;
        bool ok = true;
        if (differs) {
            const int inStride = m_inFormat.biWidth * (m_inFormat.biBitCount / 8);
            const int outStride = m_outFormat.biWidth * (m_outFormat.biBitCount / 8);
            // A conversion that failed leaves nothing worth drawing.
            ok = TImage_Convert_Convert(m_converter, data, length, inStride, m_buffer, outStride) == 0;
            frame = m_buffer;
        }
        if (ok) {
            IOSRenderView_Draw(m_view, frame, m_outFormat.biSizeImage, m_outFormat.biWidth, m_outFormat.biHeight);
        }
    }
    if (length != m_inFormat.biSizeImage) {
        WVIDEO_LOG(kRendererSource, "Draw input length not input nLength = %d,render biSizeImage = %d.\n", int(length),
                   int(m_inFormat.biSizeImage));
    }
}

void CVideoRenderIOS::GetWinRect(tagRECT* rect) {
    if (rect == nullptr || m_hWnd == nullptr || m_view == nullptr) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    IOSRenderView_GetRect(m_view, &left, &top, &right, &bottom);
    rect->left = 0;
    rect->top = 0;
    rect->right = right;
    rect->bottom = bottom;
}

void CVideoRenderIOS::GetDrawRect(tagRECT* rect) { GetWinRect(rect); }

void CVideoRenderIOS::GetDisplayRect(tagRECT* rect) {
    if (rect == nullptr || m_hWnd == nullptr || m_view == nullptr) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    IOSRenderView_GetDisplayRect(&left, &top, &right, &bottom);
    rect->left = 0;
    rect->top = 0;
    rect->right = right;
    rect->bottom = bottom;
}

void CVideoRenderIOS::GetMonitorSize(double* width, double* height) {
    if (width != nullptr && height != nullptr) IOSRenderView_GetMonitorSize(width, height);
}

void CVideoRenderIOS::GetVideoOrg(tagPOINT* point) {
    if (point != nullptr) *point = tagPOINT{};
}

void CVideoRenderIOS::GetDisplayOrg(tagPOINT* point) {
    if (point != nullptr) *point = tagPOINT{};
}

int RenderBase::GetFontH() {
    tagPOINT org;
    GetVideoOrg(&org);
    tagRECT draw;
    GetDrawRect(&draw);
    tagRECT win;
    GetWinRect(&win);
    if (draw.bottom == 0) return 0;
    float h = float(m_inFormat.biHeight) - 2.0f * float(org.y);
    h = h / float(draw.bottom);
    h = h * float(win.bottom - win.top);
    const int height = int(h);
    return height < 0 ? 0 : height;
}

}  // namespace wvideo
