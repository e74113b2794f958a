// The viewer's RFB client: an rfb::CConnection whose streams run over the screen-share framing
// (one reassembled block at a time, VNCHostSocket.h), the input handler of the viewer's window,
// and the receiver of the host's server pixel format message.
//
// The host pushes framed updates (every rectangle but DesktopSize and LastRect is followed by a
// U32 payload length L) in the pixel format and encoding it chooses; the viewer never asks for
// updates, formats or encodings. The reader resumes exactly after each rectangle's L bytes,
// whatever its decoder consumed, and never reads past the block: a message cut at the block's
// end, or an L beyond it, is rdr::BadDataException.
//
// Windows by custom render mode, made at ServerInit: 0 the GL view in the parent view, 1 the
// null window (coded video goes to the data sink undecoded, Tight rectangles decoded with an
// 18-byte header), 2 the in-memory window that hands I420 frames to the data sink.
//
// Threads: everything but the input callbacks runs on the viewer's worker thread; the busy flag
// is written by that thread only. No lock is taken.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/VNCHostSocket.h"
#include "ZODudu/ROdaVU/ViewWindow.h"
#include "ZODudu/rfb/CConnection.h"
#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/CMsgWriter.h"

struct VideoRender_State;
struct VideoFrame;

namespace vncmp {
class CVncMPMsgProcessor;
}

namespace vncview {

// The server pixel format message (type 10).
class CMsgHandlerEx {
public:
    virtual void ServerSetPixelFormat(const rfb::PixelFormat& pf) = 0;

protected:
    ~CMsgHandlerEx() = default;
};

// Received video: frame rate and bit rate over windows of at least 2 s of the drivable clock.
struct VideoInfoStatistics {
    void OnRecvVideo(uint32_t width, uint32_t height, uint32_t bytes);

    uint32_t startTime = 0;
    bool started = false;
    uint32_t byteCount = 0;
    uint32_t frameCount = 0;
    uint32_t frameRate = 0;
    uint32_t bitRate = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Reads the host's framed rectangles and the server pixel format message.
class CVNCClientMsgReader : public rfb::CMsgReaderV3 {
public:
    CVNCClientMsgReader(rfb::CMsgHandler* handler, CMsgHandlerEx* handlerEx, rdr::InStream* is);
    // One message, or one rectangle of the update being read. An unknown type throws
    // rdr::BadDataException "unknown message type".
    void readMsg() override;
    // Whether a decoder for the encoding exists (made on first use, dropped after message 10 for
    // ZRLE and Tight).
    bool hasDecoder(unsigned int encoding) const { return encoding < 256 && decoders[encoding] != nullptr; }

protected:
    void readRect(const rfb::Rect& r, unsigned int encoding) override;
    void readServerPixelFormat();

private:
    CMsgHandlerEx* handlerEx;
};

class CVNCClientMsgWriter : public rfb::CMsgWriterV3 {
public:
    using rfb::CMsgWriterV3::CMsgWriterV3;
};

// The largest screen the viewer takes from a host (ServerInit or a desktop-size rectangle): the
// RFB client's bound (rfb/CMsgReader.h), each side up to 32768 pixels and 2^27 pixels in all
// (16384 x 8192; three 8K screens side by side are 23040 x 4320). A larger size is bad data, not
// a window of gigabytes.
inline constexpr int kMaxScreenSide = rfb::CMsgReader::maxScreenSide;
inline constexpr int64_t kMaxScreenPixels = rfb::CMsgReader::maxScreenPixels;

class CVNCViewConnection : public rfb::CConnection, public CViewWindow::Callback, public CMsgHandlerEx {
public:
    using RawFrameCallback = int (*)(void*, VideoFrame*);

    CVNCViewConnection();
    ~CVNCViewConnection() override;

    // Makes the socket over the processor (borrowed, must outlive the connection's use), offers
    // security None and waits for the server's version. Returns 1.
    int Init(vncmp::CVncMPMsgProcessor* processor);
    // One complete RFB block; messages are read until the block ends. Protocol errors throw.
    int OnData(const uint8_t* data, uint32_t length);
    // A block from the host was lost: what follows it (video coded against it) cannot be drawn,
    // so the host is asked for the whole screen again (a non-incremental update request, which
    // makes its next video frame a key frame). Nothing outside the normal phase. Requests are at
    // least kKeyRequestSpacingMs of the tick clock apart: a loss within that time is asked for
    // with the first block after it.
    void OnDataLost(uint16_t seq);
    static constexpr uint32_t kKeyRequestSpacingMs = 500;

    void SetConfig(const VNCViewConfig_S& config, uint32_t mode, IVNCDataSink* sink);
    void ApplyConfig();
    void GetConfig(VNCViewConfig_S* config);
    int CheckViewSize(unsigned long long* out1, long long* out2);
    void SetBusyFlag(bool busy) { m_busy = busy; }
    void RegisterInnerRawDataCb(void* user, RawFrameCallback cb) {
        m_rawUser = user;
        m_rawCb = cb;
    }
    void GetVideoState(VideoRender_State* state) const;
    void ChangeToInvalidState();
    void Close(const char* reason);

    // rfb::CConnection
    rfb::CSecurity* getCSecurity(int secType) override;
    void securityCompleted() override;

    // rfb::CMsgHandler
    void serverInit() override;
    void setDesktopSize(int w, int h) override;
    void setName(const char* name) override;
    void setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) override;
    void setColourMapEntries(int firstColour, int nColours, rdr::U16* rgbs) override;
    void serverCutText(const char* text, int len) override;
    void bell() override {}
    void framebufferUpdateStart() override {}
    void framebufferUpdateEnd() override;
    bool beginRect(const rfb::Rect& r, unsigned int encoding) override;
    void endRect(const rfb::Rect&, unsigned int) override {}
    void fillRect(const rfb::Rect& r, rdr::U32 pix) override;
    void imageRect(const rfb::Rect& r, void* pixels, const rfb::RectInfo& info) override;
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override;

    // CMsgHandlerEx
    void ServerSetPixelFormat(const rfb::PixelFormat& pf) override;

    // CViewWindow::Callback (rfb::InputHandler) and the window's notices.
    void keyEvent(rdr::U32 key, bool down) override;
    void pointerEvent(const rfb::Point& pos, int buttonMask) override;
    void clientCutText(const char* text, int len) override;
    void PaintCompleted();
    void CloseWindow();

    // For tests and tools.
    CViewWindow* window() const { return m_window.get(); }
    CVNCClientMsgReader* viewReader() const { return static_cast<CVNCClientMsgReader*>(reader_); }
    vnchost::CVNCHostSocket* socket() const { return m_socket.get(); }
    bool drawnPending() const { return m_drawnPending; }
    bool firstFramePending() const { return m_firstFramePending; }
    const VideoInfoStatistics& statistics() const { return m_stats; }
    // The last "rcvframeinf" report: frame rate and variation.
    double lastReportRate() const { return m_lastRate; }
    double lastReportVariation() const { return m_lastVariation; }
    int reports() const { return m_reports; }

private:
    void LogFrameInfo(uint32_t now);

    VNCViewConfig_S m_config{};
    VNCViewConfig_S m_prevConfig{};
    uint32_t m_mode = 0;
    IVNCDataSink* m_sink = nullptr;
    vncmp::CVncMPMsgProcessor* m_processor = nullptr;
    std::unique_ptr<vnchost::CVNCHostSocket> m_socket;
    std::unique_ptr<CViewWindow> m_window;
    void* m_rawUser = nullptr;
    RawFrameCallback m_rawCb = nullptr;
    VideoInfoStatistics m_stats;
    std::vector<uint32_t> m_frameTimes;
    uint32_t m_reportTime = 0;
    bool m_reportStarted = false;
    double m_lastRate = 0;
    double m_lastVariation = 0;
    int m_reports = 0;
    bool m_drawnPending = false;
    bool m_busy = false;
    bool m_firstFramePending = false;
    // A key frame to ask for, and when the last request went (tick clock).
    bool m_keyRequestPending = false;
    bool m_keyRequested = false;
    uint32_t m_lastKeyRequest = 0;
    void RequestKeyFrame();
    std::vector<uint8_t> m_image;
};

}  // namespace vncview
