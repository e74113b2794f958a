// The two small renderers: the null renderer (kinds other than 0 and 1), which accepts everything
// and draws nothing, and the decoder built-in renderer (kind 1), which forwards to a decoder that
// draws its own output through the decoder link (RenderBase::SetDecoderLink). No plug-in of this
// system draws its own output, so that renderer draws nothing here; it keeps the contract for
// decoders that do.
#pragma once

#include "ZODudu/WVideo/Render/RenderBase.h"

namespace wvideo {

class CNullRender : public RenderBase {
public:
    bool Init(void*) override { return true; }
    void Draw(unsigned char*, unsigned int) override {}
    void Release() override {}
    bool SetSourceFormat(const tagBITMAPINFOHEADER&) override { return true; }
    void SetRenderWnd(void*) override {}
    void SetDisplayMode(int) override {}
    void GetDrawRect(tagRECT*) override {}
    void GetWinRect(tagRECT*) override {}
    void GetDisplayRect(tagRECT*) override {}
    void GetMonitorSize(double*, double*) override {}
    void GetVideoOrg(tagPOINT*) override {}
    void GetDisplayOrg(tagPOINT*) override {}
};

// Forwards through the decoder plug-in's display-mode and render-control words; nothing happens
// when the link, the decoder, its table or the word is missing.
class CDecoderBuiltInRender : public RenderBase {
public:
    bool Init(void*) override { return true; }
    // Asks the decoder to draw (render control 100), whatever the data.
    void Draw(unsigned char* data, unsigned int length) override;
    void Release() override {}
    // Keeps a copy of the format; true.
    bool SetSourceFormat(const tagBITMAPINFOHEADER& format) override;
    // Keeps a window that is not null.
    void SetRenderWnd(void* window) override;
    void SetDisplayMode(int mode) override;
    // Render control 2 (draw rectangle) and 1 (window rectangle).
    void GetDrawRect(tagRECT* rect) override;
    void GetWinRect(tagRECT* rect) override;
    // (0, 0, 1920, 1080).
    void GetDisplayRect(tagRECT* rect) override;
    // 0 x 0.
    void GetMonitorSize(double* width, double* height) override;
    void GetVideoOrg(tagPOINT*) override {}
    void GetDisplayOrg(tagPOINT*) override {}

    void* Window() const { return m_hWnd; }

private:
    void RenderControl(int code, tagRECT* rect);
};

}  // namespace wvideo
