// The renderer interface: what a render proxy draws its pictures with. A renderer takes the
// pictures' format (SetSourceFormat), draws pictures of that format into its window and answers
// the proxy's geometry questions. CreateRender makes the renderer of a kind: 0 the platform view
// renderer (CVideoRenderIOS), 1 the decoder built-in renderer, anything else the null renderer.
//
// A renderer has no lock of its own: its proxy calls it under the proxy's lock, but for Draw, which
// the proxy calls from its drawing thread outside that lock.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WRect.h"

struct VCodecHandle;

struct tagPOINT {
    int32_t x = 0;
    int32_t y = 0;
};

namespace wvideo {

// The render kind.
enum RenderImp : int32_t { RENDER_IMP_PLATFORM = 0, RENDER_IMP_DECODER = 1 };

class RenderBase {
public:
    RenderBase() = default;
    virtual ~RenderBase() = default;
    RenderBase(const RenderBase&) = delete;
    RenderBase& operator=(const RenderBase&) = delete;

    virtual bool Init(void* window) = 0;
    virtual void Draw(unsigned char* data, unsigned int length) = 0;
    virtual void Release() = 0;
    virtual bool SetSourceFormat(const tagBITMAPINFOHEADER& format) = 0;
    virtual void SetRenderWnd(void* window) = 0;
    virtual void SetDisplayMode(int mode) = 0;
    // The rectangle queries leave a rectangle untouched when they have nothing to say.
    virtual void GetDrawRect(tagRECT* rect) = 0;
    virtual void GetWinRect(tagRECT* rect) = 0;
    virtual void GetDisplayRect(tagRECT* rect) = 0;
    // The screen's physical size in inches.
    virtual void GetMonitorSize(double* width, double* height) = 0;
    virtual void GetVideoOrg(tagPOINT* point) = 0;
    virtual void GetDisplayOrg(tagPOINT* point) = 0;
    // The render was shown; no renderer acts on it.
    virtual void OnShow() {}

    // A new renderer of the kind; the caller owns it.
    static RenderBase* CreateRender(RenderImp kind);

    // The overlay font height for the window: (source height - 2 x the video origin's y) / the
    // draw rectangle's bottom x the window's height, truncated; 0 when negative or without a draw
    // rectangle.
    int GetFontH();

    // The decoder the decoder built-in renderer forwards to (not owned).
    void SetDecoderLink(VCodecHandle* decoder) { m_pDecoder = decoder; }
    VCodecHandle* DecoderLink() const { return m_pDecoder; }
    const tagBITMAPINFOHEADER& SourceFormat() const { return m_inFormat; }

protected:
    void* m_hWnd = nullptr;
    tagBITMAPINFOHEADER m_inFormat{};
    VCodecHandle* m_pDecoder = nullptr;
};

}  // namespace wvideo
