// The on-screen renderer: draws a proxy's raw pictures into a VideoRenderEx view inside the
// render window (a zmplatform::UIView*), converting them to I420 first when they come in another
// format (RGB-family input, whose rows run bottom-up, is flipped upright on the way). It reaches
// the view only through the IOSRenderView_* functions.
//
// Display modes: 3 aspect fit, 2 aspect fill, anything else stretched; a view that Init or
// SetRenderWnd has just made draws in aspect fill until the next SetDisplayMode.
//
// No lock of its own (RenderBase.h). Init, SetRenderWnd and Release replace or drop the view; a
// draw waits until the view has drawn or refused the frame.
#pragma once

#include "ZODudu/WVideo/Render/RenderBase.h"

namespace wvideo {

class CVideoRenderIOS : public RenderBase {
public:
    CVideoRenderIOS();
    // No clean-up of its own: the proxies call Release first.
    ~CVideoRenderIOS() override;

    // Drops the old view (Release) and makes a new one in window; always true.
    bool Init(void* window) override;
    // Draws a picture of the input format's size (the length message is logged otherwise).
    void Draw(unsigned char* data, unsigned int length) override;
    // Drops the view, the converter and its buffer, both formats and the window; the display
    // mode stays.
    void Release() override;
    // False (nothing changed) for a zero side, or when the converter or its buffer cannot be made.
    bool SetSourceFormat(const tagBITMAPINFOHEADER& format) override;
    // A new view in window with the same input format.
    void SetRenderWnd(void* window) override;
    void SetDisplayMode(int mode) override;
    void GetDrawRect(tagRECT* rect) override;
    void GetWinRect(tagRECT* rect) override;
    void GetDisplayRect(tagRECT* rect) override;
    void GetMonitorSize(double* width, double* height) override;
    void GetVideoOrg(tagPOINT* point) override;
    void GetDisplayOrg(tagPOINT* point) override;
    void OnShow() override {}

    // For tests and diagnostics.
    void* View() const { return m_view; }
    bool HasConverter() const { return m_converter != nullptr; }
    void* Converter() const { return m_converter; }
    // Whether the converter turns the rows over (RGB-family input).
    bool ConverterFlips() const { return m_converterFlips; }
    const tagBITMAPINFOHEADER& OutputFormat() const { return m_outFormat; }
    int DisplayMode() const { return m_displayMode; }

private:
    int m_displayMode = 1;
    tagPOINT m_videoOrg;
    tagPOINT m_displayOrg;
    void* m_converter = nullptr;
    unsigned char* m_buffer = nullptr;
    uint32_t m_bufferSize = 0;
    tagBITMAPINFOHEADER m_outFormat{};
    void* m_view = nullptr;
    bool m_converterFlips = false;
};

}  // namespace wvideo
