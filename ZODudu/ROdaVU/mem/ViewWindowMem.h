// The viewer's window in memory: a native RGB565 pixel buffer whose finished frames go to an
// application's data sink as I420 (VideoRenderMem.h), and the null window that draws nothing
// and only keeps its pixel format. Viewer's thread only.
#pragma once

#include <memory>

#include "ZODudu/ROdaVU/ViewWindow.h"
#include "ZODudu/ROdaVU/mem/PixerBufferMem.h"
#include "ZODudu/ROdaVU/mem/VideoRenderMem.h"
#include "ZODudu/rfb/Cursor.h"

namespace vncview::mem {

class CViewWindowMem : public CViewWindow {
public:
    // sink (borrowed) may be null: frames are then converted but go nowhere.
    CViewWindowMem(Callback* callback, void* parent, IVNCDataSink* sink);
    ~CViewWindowMem() override;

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

    PixerBufferMem& buffer() { return *m_buffer; }
    CVncVideoRenderMem& render() { return *m_render; }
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
    std::unique_ptr<PixerBufferMem> m_buffer;
    std::unique_ptr<CVncVideoRenderMem> m_render;
    bool m_renderInit = false;
    tagRECT m_lastDstRect;
    int m_pendingWidth = 0;
    int m_pendingHeight = 0;
    tagRECT m_pendingRect;
    IVNCDataSink* m_sink;
};

// Draws nothing (the connection hands encoded data to the sink itself); keeps the pixel format.
class CViewWindowNull : public CViewWindow {
public:
    CViewWindowNull(Callback* callback, void* parent) : m_callback(callback), m_parent(parent) {}

    void* GetImage() override { return nullptr; }
    void SetZoomPercent(int) override {}
    void SetBumpScroll(bool) override {}
    rfb::PixelFormat GetNativePF() override { return m_pf; }
    void* GetHandle() override { return nullptr; }
    void SetName(const char*) override {}
    void SetEmulate3(bool) override {}
    void SetPointerEventInterval(int) override {}
    void SetPF(const rfb::PixelFormat& pf) override { m_pf = pf; }
    rfb::PixelFormat GetPF() override { return m_pf; }
    void SetSize(int, int) override {}
    void SetColour(int, int, int, int) override {}
    void SetCursor(int, int, const rfb::Point&, void*, void*) override {}
    void ShowCursor() override {}
    void ServerCutText(const char*, int) override {}
    void FillRect(const rfb::Rect&, unsigned) override {}
    void ImageRect(const rfb::Rect&, void*, int) override {}
    void CopyRect(const rfb::Rect&, int, int) override {}
    void RefreshWindowPalette(int, int) override {}
    void SetWindowRect(const tagRECT&) override {}
    void GetWindowRect(tagRECT*) override {}
    void SetParentWnd(void*) override {}
    void GetWindowSize(tagSIZE*) override {}
    int CheckViewSize(unsigned long long*, long long*) override { return 0; }
    void OnDraw() override {}

    Callback* callback() const { return m_callback; }
    void* parent() const { return m_parent; }

private:
    Callback* m_callback;
    void* m_parent;
    rfb::PixelFormat m_pf{0, 0, false, false, 0, 0, 0, 0, 0, 0};
};

}  // namespace vncview::mem
