// The iOS window's render: keeps the format of the frames it is given, works out where the
// picture lies in the view (AdjustZoom) and hands each frame to the GL view (ViewRenderIOS.h).
// All operations run on the viewer's thread; the view does its main-thread part itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WRect.h"

namespace vncview::ios {

class CVncVideoRenderIOS {
public:
    CVncVideoRenderIOS() = default;
    virtual ~CVncVideoRenderIOS();
    CVncVideoRenderIOS(const CVncVideoRenderIOS&) = delete;
    CVncVideoRenderIOS& operator=(const CVncVideoRenderIOS&) = delete;

    // Makes the view for parent; false (logged "CreateNativeWindow failed.\n") when it could
    // not be made.
    bool Init(void* parent);
    void Release();
    // False for a width or height of 0 or a converter that cannot be set up.
    bool SetVideoFormat(const tagBITMAPINFOHEADER& format);
    // Fits the picture into the destination (the whole view when the destination lies outside
    // it), centred; false without a picture size or a view.
    bool AdjustZoom();
    // Hands one frame of the input format to the view; nothing when there is no view, the view
    // size cannot be read, or the format needs a converter that is missing. Without a view it
    // tries to make one again during the first 15 s after Init.
    // available: the bytes at data; a picture shorter than the input format is not read.
    void Draw(unsigned char* data, size_t available = SIZE_MAX);
    // True when the view size is known; a new size resets the destination to the whole view.
    bool CheckWindowSize(int* width, int* height);
    int SetDstRect(const tagRECT* r);
    void GetDstRect(tagRECT* r) const { *r = m_dstRect; }
    bool GetWindowSize(int* width, int* height);
    void GetRenderFormat(tagBITMAPINFOHEADER* format) const { *format = m_renderFormat; }
    void SetRenderWnd(void* parent);

    const tagRECT& srcRect() const { return m_srcRect; }
    const tagRECT& visibleRect() const { return m_visibleRect; }
    void* view() const { return m_view; }

private:
    tagRECT m_dstRect;
    tagRECT m_srcRect;
    tagRECT m_visibleRect;
    void* m_converter = nullptr;
    unsigned char* m_convertBuffer = nullptr;
    uint32_t m_convertCapacity = 0;
    tagBITMAPINFOHEADER m_inFormat{};
    tagBITMAPINFOHEADER m_renderFormat{};
    void* m_parent = nullptr;
    void* m_view = nullptr;
    uint64_t m_initTime = 0;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
};

}  // namespace vncview::ios
