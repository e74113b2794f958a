// The common base of the render proxies: owns the renderer that puts a stream's pictures into its
// render window (the platform renderer with a window, else none), the overlay texts, the owner's
// notification, the raw-data callbacks, and the render window position: the picture size worth
// sending to this window, from the window's share of the screen, the screen's size in inches and
// the eye's resolving power at the usual distance for such a screen ("avcore.video.display.visualres",
// arc-seconds, 20 to 200, default 20).
//
// Locks: the proxy lock (m_lock, recursive, Lock/UnLock) guards the renderer, the window, the
// display mode, the callbacks, the manual position, the window rectangles and the proxies' current
// format; the position lock (m_posLock) guards the render window position, which owners read from
// other threads. Order: the proxy lock, then the position lock. The renderer is called under the
// proxy lock, its Draw included, so a renderer replaced or moved to another window is never
// deleted under a draw. Making a renderer's view attaches it on the main thread: a thread that may
// move a proxy to a window must not be waited for by the main thread while the main thread holds
// nothing but may itself call the proxy. The raw-data callbacks and the owner's notification are
// called with no lock of the proxy held; they may call the proxy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ZODudu/WVideo/Render/IVideoRenderProxy.h"
#include "ZODudu/WVideo/Render/RenderBase.h"
#include "ZODudu/WVideo/VideoTextWriter.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"

namespace wvideo {

inline constexpr const char* kVisualResolutionKey = "avcore.video.display.visualres";
// The owner's event: the first picture and every new picture size (param: the render id).
inline constexpr int kRenderEventNewPictureSize = 4097;

class RenderProxyBase : public IVideoRenderProxy {
public:
    // With a window: the platform renderer in it and the render window position computed.
    RenderProxyBase(uint32_t renderId, void* window, const WBASE_NOTIFY& notify);
    // Clears the texts and deletes the renderer.
    ~RenderProxyBase() override;
    RenderProxyBase(const RenderProxyBase&) = delete;
    RenderProxyBase& operator=(const RenderProxyBase&) = delete;

    void Show(bool show) override;
    int32_t ReadLastFrame2(unsigned char* buffer, unsigned int size, unsigned int* length,
                           tagBITMAPINFOHEADER* format) override;
    void SetDisplayMode(int mode) override;
    void SetRenderWnd(void* window) override;
    void SetRawDataCallback(void* user, int (*frameCallback)(void*, VideoFrame*),
                            bool (*rectCallback)(void*, tagRECT*)) override;
    void ShowText(const wchar_t* text) override;
    void ShowText2(const wchar_t* text, unsigned int color, int num, int den, int xPos, int yPos) override;
    void ShowText3(int textIndex, const wchar_t* text, unsigned int color, int num, int den, int xPos,
                   int yPos) override;
    void OnDraw() override;
    // The renderer's draw rectangle; untouched without a renderer.
    void GetRenderPos(tagRECT* rect) override;
    void GetRenderWinPos(tagRECT* rect) override;
    // Fixes the position to rect from now on.
    void SetRenderWinPos(tagRECT* rect) override;
    void SetForbidRender(bool forbid) override;

    virtual void PreDestory() {}
    // Replaces the renderer with one of the kind (the same kind does nothing).
    virtual void SetRender(RenderImp kind);
    virtual void DoDrawLastFrame() = 0;
    virtual void OnRenderWndChanged() {}

    // Calls the owner's notification (mode 5 with a callback) with (message id, event, param, 0,
    // user value), outside every lock of the proxy.
    void NotifyEvent(int event, long param);
    // Writes a picture of format as a 24-bit BMP at path (rows bottom-up, each padded to 4 bytes).
    // False, logged, when the path is null, the picture is short for its format or cannot be
    // converted, or the file cannot be written.
    bool WritePicFile(unsigned char* data, unsigned int length, const tagBITMAPINFOHEADER& format, const char* path);
    // A save path as UTF-8 in narrow (255 characters of up to four bytes each, and the
    // terminator). False, logged under source as "SavePicture, Invalid args", when the path is
    // null, 256 characters or longer, or cannot be converted.
    static bool NarrowSavePath(const wchar_t* path, char (&narrow)[1024], const char* source);
    // Computes the render window position (see the top of this file).
    void CalcRenderWinPos();

    void Lock() { m_lock.Lock(); }
    void UnLock() { m_lock.UnLock(); }

    // For tests and diagnostics.
    uint32_t RenderId() const { return m_renderId; }
    int64_t VisualResolution() const { return m_visualResolution; }
    RenderImp RenderKind() const { return m_renderKind; }
    // The renderer (null without a window); the caller holds the proxy lock while using it.
    RenderBase* Renderer() const { return m_pRender; }
    bool IsShown() const { return m_bShow; }
    int DisplayMode() {
        WBASELIB::WAutoLock lock(&m_lock);
        return m_displayMode;
    }
    bool IsForbidden() const { return m_bForbidRender; }

protected:
    uint32_t m_renderId;
    RenderImp m_renderKind = RENDER_IMP_PLATFORM;
    RenderBase* m_pRender = nullptr;
    bool m_bRenderCreated = false;
    void* m_hWnd = nullptr;
    void* m_rawUser = nullptr;
    int (*m_rawFrameCallback)(void*, VideoFrame*) = nullptr;
    bool (*m_rawRectCallback)(void*, tagRECT*) = nullptr;
    int m_displayMode = 1;
    std::atomic<bool> m_bShow{true};
    std::atomic<bool> m_bForbidRender{false};
    WBASE_NOTIFY m_notify{};
    WVideo::CVideoTextWriter m_textWriter;
    WBASELIB::WLock m_lock;
    uint32_t m_lastProcessTime = 0;
    uint32_t m_processInterval = 10;
    bool m_manualPos = false;
    tagRECT m_manualRect;
    tagRECT m_lastWinRect;
    tagRECT m_lastCalcRect;
    int64_t m_visualResolution = 20;

private:
    WBASELIB::WLock m_posLock;
    tagRECT m_renderWinPos;
};

}  // namespace wvideo
