// The viewer's window on the screen: a native RGB565 pixel buffer drawn by the GL render
// (VideoRenderIOS.h). Size, rectangle and input format are only remembered until the first
// drawing call makes the render. Viewer's thread only.
#pragma once

#include <memory>

#include "ZODudu/ROdaVU/ViewWindow.h"
#include "ZODudu/ROdaVU/ios/PixerBufferIOS.h"
#include "ZODudu/ROdaVU/ios/VideoRenderIOS.h"
#include "ZODudu/rfb/Cursor.h"

namespace vncview::ios {

class CViewWindowIos : public CViewWindow {
public:
    CViewWindowIos(Callback* callback, void* parent);
    ~CViewWindowIos() override;

    void* GetImage() override { return nullptr; }
    void SetZoomPercent(int) override {}
    void SetBumpScroll(bool) override {}
    rfb::PixelFormat GetNativePF() override;
    void* GetHandle() override { return nullptr; }
    void SetName(const char*) override {}
    void SetEmulate3(bool) override {}
    void SetPointerEventInterval(int) override {}
    void SetPF(const rfb::PixelFormat& pf) override;
    rfb::PixelFormat GetPF() override { return m_buffer->getPFIn(); }
    void SetSize(int w, int h) override;
    void SetColour(int index, int r, int g, int b) override { m_buffer->setColour(index, r, g, b); }
    void SetCursor(int w, int h, const rfb::Point& hotspot, void* data, void* mask) override;
    void ShowCursor() override {}
    void ServerCutText(const char*, int) override {}
    void FillRect(const rfb::Rect& r, unsigned pixel) override;
    void ImageRect(const rfb::Rect& r, void* data, int n) override;
    void CopyRect(const rfb::Rect& r, int srcX, int srcY) override;
    void RefreshWindowPalette(int, int) override {}
    void SetWindowRect(const tagRECT& r) override;
    void GetWindowRect(tagRECT* r) override;
    void SetParentWnd(void* parent) override;
    void GetWindowSize(tagSIZE* size) override;
    int CheckViewSize(unsigned long long* out1, long long* out2) override;
    void OnDraw() override;

    PixerBufferIOS& buffer() { return *m_buffer; }
    CVncVideoRenderIOS& render() { return *m_render; }
    const rfb::Cursor& cursor() const { return m_cursor; }
    bool renderInitialised() const { return m_renderInit; }
    Callback* callback() const { return m_callback; }

private:
    void InitRender();
    void GiveRenderVideoFormat(int w, int h);

    Callback* m_callback;
    void* m_parent;
    rfb::Cursor m_cursor;
    rfb::Point m_hotspot;
    std::unique_ptr<PixerBufferIOS> m_buffer;
    std::unique_ptr<CVncVideoRenderIOS> m_render;
    bool m_renderInit = false;
    tagRECT m_lastDstRect;
    int m_pendingWidth = 0;
    int m_pendingHeight = 0;
    tagRECT m_pendingRect;
};

}  // namespace vncview::ios
