#include "ZODudu/ROdaVU/VNCViewConnection.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "ZODudu/ROdaVU/ios/ViewWindowIOS.h"
#include "ZODudu/ROdaVU/mem/ViewWindowMem.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/rfb/CSecurity.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "ZODudu/rfb/SecTypes.h"
#include "ZODudu/rfb/StringUtil.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/LogJson.h"

namespace vncview {

namespace {

constexpr int kViewOutputBytes = 2048;
constexpr uint32_t kStatsWindowMs = 2000;
constexpr uint32_t kFrameReportMs = 5000;
constexpr size_t kImageRectHeader = 18;

// Bytes left in the block the stream reads.
size_t bytesLeft(rdr::InStream* is) { return size_t(is->getend() - is->getptr()); }

void put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }

}  // namespace

// ---- statistics

void VideoInfoStatistics::OnRecvVideo(uint32_t w, uint32_t h, uint32_t bytes) {
    const uint32_t now = WBASELIB::GetTickCount();
    if (!started) {
        started = true;
        startTime = now;
    }
    byteCount += bytes;
    frameCount++;
    const uint32_t elapsed = now - startTime;
    if (elapsed >= kStatsWindowMs) {
        bitRate = uint32_t(uint64_t(byteCount) * 8000 / elapsed);
        frameRate = frameCount * 1000 / elapsed;
        width = w;
        height = h;
        startTime = now;
        byteCount = 0;
        frameCount = 0;
    }
}

// ---- reader

CVNCClientMsgReader::CVNCClientMsgReader(rfb::CMsgHandler* handler_, CMsgHandlerEx* handlerEx_, rdr::InStream* is_)
    : rfb::CMsgReaderV3(handler_, is_), handlerEx(handlerEx_) {}

void CVNCClientMsgReader::readMsg() {
    if (nUpdateRectsLeft != 0) {
        rfb::CMsgReaderV3::readMsg();
        return;
    }
    const int type = is->readU8();
    switch (type) {
        case rfb::msgTypeFramebufferUpdate: readFramebufferUpdate(); break;
        case rfb::msgTypeSetColourMapEntries: readSetColourMapEntries(); break;
        case rfb::msgTypeBell: readBell(); break;
        case rfb::msgTypeServerCutText: readServerCutText(); break;
        case rfb::msgTypeServerPixelFormat: readServerPixelFormat(); break;
        default:
            VNCMP_LOG("unknown message type %d.\n", type);
            throw rdr::BadDataException("unknown message type");
    }
}

void CVNCClientMsgReader::readRect(const rfb::Rect& r, unsigned int encoding) {
    if (int(encoding) == rfb::pseudoEncodingLastRect) return;
    if (encoding >= 256) {
        VNCMP_LOG("readRect,invalid encoding,x = %d,y = %d,width = %d,height = %d,enc = %d.\n", r.tl.x, r.tl.y,
                  r.width(), r.height(), int(encoding));
        throw rdr::BadDataException("Invalid encoding");
    }
    if (r.br.x > handler->cp.width || r.br.y > handler->cp.height) {
        VNCMP_LOG("Rect too big: %dx%d at %d,%d exceeds %dx%d\n", r.width(), r.height(), r.tl.x, r.tl.y,
                  handler->cp.width, handler->cp.height);
        throw rdr::BadDataException("Rect too big");
    }
    if (bytesLeft(is) < 4) throw rdr::BadDataException("rectangle length cut at the block's end");
    const rdr::U32 length = is->readU32();
    // The stream holds exactly one block and never refills: the rectangle's bytes must be in it.
    if (length > bytesLeft(is)) throw rdr::BadDataException("rectangle length beyond the block");
    const rdr::U8* const payloadEnd = is->getptr() + length;

    if (r.is_empty()) {
        VNCMP_LOG("Warning: zero size rect\n");
        is->setptr(payloadEnd);
        return;
    }
    if (int(encoding) == rfb::encodingVideo) {
        // The video length n and its bytes must lie within the rectangle's L bytes too, or the
        // frame would take in the messages that follow it in the block.
        if (length < 4) throw rdr::BadDataException("video rectangle cut at its length");
        const rdr::U8* p = is->getptr();
        const rdr::U32 n = (rdr::U32(p[0]) << 24) | (rdr::U32(p[1]) << 16) | (rdr::U32(p[2]) << 8) | rdr::U32(p[3]);
        if (n > length - 4) throw rdr::BadDataException("video rectangle beyond its length");
    }
    if (handler->beginRect(r, encoding)) {
        if (encoding == unsigned(rfb::encodingCopyRect)) {
            readCopyRect(r);
        } else {
            if (encoding > unsigned(rfb::encodingMax) || !rfb::Decoder::supported(encoding))
                throw rdr::BadDataException("Unknown rect encoding");
            if (!decoders[encoding]) {
                decoders[encoding] = rfb::Decoder::createDecoder(encoding, this);
                if (!decoders[encoding]) throw rdr::BadDataException("Unknown rect encoding");
            }
            decoders[encoding]->readRect(r, handler);
        }
        handler->endRect(r, encoding);
    }
    // A decoder that read past the rectangle read into what follows it in the block; the next
    // message starts after the L bytes all the same.
    if (is->getptr() > payloadEnd) VNCMP_LOG("readRect,decoder read %d bytes past the rectangle.\n", int(is->getptr() - payloadEnd));
    is->setptr(payloadEnd);
}

void CVNCClientMsgReader::readServerPixelFormat() {
    if (bytesLeft(is) < 3 + 16) throw rdr::BadDataException("server pixel format cut at the block's end");
    is->skip(3);
    rfb::PixelFormat pf;
    pf.read(is);
    if (pf.redMax == 0 || pf.greenMax == 0 || pf.blueMax == 0) return;
    // A format the viewer cannot draw is the host's bad data: the viewer reports it as such and
    // ends, and nothing of the format in use changes.
    if (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32)
        throw rdr::BadDataException("server pixel format: not 8, 16 or 32 bits per pixel");
    try {
        handlerEx->ServerSetPixelFormat(pf);
    } catch (rdr::BadDataException&) {
        throw;
    } catch (rdr::Exception& e) {
        throw rdr::BadDataException(e.str());
    }
    for (unsigned int enc : {unsigned(rfb::encodingZRLE), unsigned(rfb::encodingTight)}) {
        delete decoders[enc];
        decoders[enc] = nullptr;
    }
}

// ---- connection

CVNCViewConnection::CVNCViewConnection() = default;

CVNCViewConnection::~CVNCViewConnection() { Close(""); }

int CVNCViewConnection::Init(vncmp::CVncMPMsgProcessor* processor) {
    m_processor = processor;
    m_socket = std::make_unique<vnchost::CVNCHostSocket>(processor, kViewOutputBytes);
    char* peer = m_socket->getPeerEndpoint();
    VNCMP_LOG("VNCViewConnection Init,server = %s.\n", peer ? peer : "");
    rfb::strFree(peer);
    setStreams(&m_socket->hostInStream(), &m_socket->hostOutStream());
    addSecType(rfb::secTypeNone);
    initialiseProtocol();
    m_firstFramePending = true;
    return 1;
}

int CVNCViewConnection::OnData(const uint8_t* data, uint32_t length) {
    if (!m_socket) return 1;
    RequestKeyFrame();
    vnchost::CVNCHostInStream& in = m_socket->hostInStream();
    in.SetData(data, length);
    while (in.HasData()) {
        const int before = in.Pos();
        processMsg();
        if (in.Pos() == before) {
            VNCMP_LOG("VNCViewConnection Exception,processMsg failed,datalen = %d,current pos = %d.\n", int(length),
                      before);
            break;
        }
    }
    in.SetData(nullptr, 0);
    return 1;
}

void CVNCViewConnection::OnDataLost(uint16_t seq) {
    if (state() != RFBSTATE_NORMAL) return;
    VNCMP_LOG("VNCViewConnection lost block %d, asking for a key frame.\n", static_cast<int>(seq));
    m_keyRequestPending = true;
    RequestKeyFrame();
}

void CVNCViewConnection::RequestKeyFrame() {
    if (!m_keyRequestPending || state() != RFBSTATE_NORMAL || !writer_ || cp.width <= 0 || cp.height <= 0) return;
    const uint32_t now = WBASELIB::GetTickCount();
    // Each lost block need not bring a key frame of its own: a lossy link would be flooded.
    if (m_keyRequested && now - m_lastKeyRequest < kKeyRequestSpacingMs) return;
    m_keyRequestPending = false;
    m_keyRequested = true;
    m_lastKeyRequest = now;
    try {
        writer_->writeFramebufferUpdateRequest(rfb::Rect(0, 0, cp.width, cp.height), false);
    } catch (rdr::Exception& e) {
        VNCMP_LOG("Key frame request Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::SetConfig(const VNCViewConfig_S& config, uint32_t mode, IVNCDataSink* sink) {
    m_prevConfig = m_config;
    m_config = config;
    m_mode = mode;
    m_sink = sink;
}

void CVNCViewConnection::ApplyConfig() {
    if (!m_window) return;
    if (m_config.hWndParent != m_prevConfig.hWndParent) m_window->SetParentWnd(m_config.hWndParent);
    if (m_config.hWndParent) {
        tagRECT r{m_config.rcView[0], m_config.rcView[1], m_config.rcView[2], m_config.rcView[3]};
        m_window->SetWindowRect(r);
    }
    m_window->SetBumpScroll(m_config.bEnableMouseAutoScroll);
    m_window->SetZoomPercent(m_config.nZoomPercent);
}

void CVNCViewConnection::GetConfig(VNCViewConfig_S* config) {
    if (config == nullptr) return;
    *config = m_config;
    if (m_window) {
        config->hWndViewer = m_window->GetHandle();
        tagRECT r{};
        m_window->GetWindowRect(&r);
        config->rcView[0] = r.left;
        config->rcView[1] = r.top;
        config->rcView[2] = r.right;
        config->rcView[3] = r.bottom;
    } else {
        config->hWndViewer = nullptr;
    }
}

int CVNCViewConnection::CheckViewSize(unsigned long long* out1, long long* out2) {
    return m_window ? m_window->CheckViewSize(out1, out2) : 0;
}

void CVNCViewConnection::GetVideoState(VideoRender_State* state) const {
    if (state == nullptr) return;
    state->nFrameRate = int32_t(m_stats.frameRate);
    state->nBitrate = int32_t(m_stats.bitRate);
    state->dwWidth = m_stats.width;
    state->dwHeight = m_stats.height;
}

void CVNCViewConnection::ChangeToInvalidState() {
    setState(RFBSTATE_INVALID);
    VNCMP_LOG("ChangeToInvalidState");
}

void CVNCViewConnection::Close(const char* reason) {
    if (reason != nullptr && reason[0] != '\0') VNCMP_LOG("close,reason = %s.\n", reason);
    if (m_socket) {
        m_socket->shutdown();
        // The reader and writer keep pointers into the socket's streams; nothing reads them
        // again once the connection is closed.
        setStreams(nullptr, nullptr);
        m_socket.reset();
    }
    m_window.reset();
    std::vector<uint8_t>().swap(m_image);
}

rfb::CSecurity* CVNCViewConnection::getCSecurity(int secType) {
    if (secType == rfb::secTypeNone) return new rfb::CSecurityNone();
    throw rdr::Exception("Unsupported secType?");
}

void CVNCViewConnection::securityCompleted() {
    setState(RFBSTATE_INITIALISATION);
    reader_ = new CVNCClientMsgReader(this, this, getInStream());
    writer_ = new CVNCClientMsgWriter(&cp, getOutStream());
    VNCMP_LOG("Authentication success!.\n");
    authSuccess();
    writer_->writeClientInit(false);
}

void CVNCViewConnection::serverInit() {
    rfb::CConnection::serverInit();
    switch (m_mode) {
        case 1: m_window = std::make_unique<mem::CViewWindowNull>(this, m_config.hWndParent); break;
        case 2: m_window = std::make_unique<mem::CViewWindowMem>(this, m_config.hWndParent, m_sink); break;
        default: m_window = std::make_unique<ios::CViewWindowIos>(this, m_config.hWndParent); break;
    }
    m_window->SetName(getServerName() ? getServerName() : "");
    m_window->SetSize(cp.width, cp.height);
    m_window->SetPF(cp.pf());
    if (m_config.hWndParent) {
        tagRECT r{m_config.rcView[0], m_config.rcView[1], m_config.rcView[2], m_config.rcView[3]};
        m_window->SetWindowRect(r);
    }
    m_window->SetBumpScroll(m_config.bEnableMouseAutoScroll);
    m_window->SetZoomPercent(m_config.nZoomPercent);
    m_window->SetPointerEventInterval(200);
    VNCMP_LOG("requesting initial update.\n");
    m_drawnPending = false;
}

void CVNCViewConnection::setDesktopSize(int w, int h) {
    VNCMP_LOG("setDesktopSize %dx%d.\n", w, h);
    // ServerInit comes here too, before the window is made. The reader has refused a larger
    // size already; checked again since the window's buffers follow it.
    rfb::CMsgReader::checkScreenSize(w, h);
    if (m_window) m_window->SetSize(w, h);
    rfb::CConnection::setDesktopSize(w, h);
}

void CVNCViewConnection::setName(const char* name) {
    if (m_window) m_window->SetName(name);
    rfb::CConnection::setName(name);
}

void CVNCViewConnection::setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) {
    if (m_window) m_window->SetCursor(width, height, hotspot, data, mask);
}

void CVNCViewConnection::setColourMapEntries(int firstColour, int nColours, rdr::U16* rgbs) {
    VNCMP_LOG("setColourMapEntries: first=%d, count=%d.\n", firstColour, nColours);
    if (!m_window) return;
    for (int i = 0; i < nColours; i++)
        m_window->SetColour(firstColour + i, rgbs[i * 3], rgbs[i * 3 + 1], rgbs[i * 3 + 2]);
    m_window->RefreshWindowPalette(firstColour, nColours);
}

void CVNCViewConnection::serverCutText(const char* text, int len) {
    if (m_window && m_config.bServerCutText) m_window->ServerCutText(text, len);
}

void CVNCViewConnection::fillRect(const rfb::Rect& r, rdr::U32 pix) {
    if (m_window) m_window->FillRect(r, pix);
}

void CVNCViewConnection::copyRect(const rfb::Rect& r, int srcX, int srcY) {
    if (m_window) m_window->CopyRect(r, srcX, srcY);
}

bool CVNCViewConnection::beginRect(const rfb::Rect& r, unsigned int encoding) {
    if (int(encoding) != rfb::encodingVideo) return true;
    rdr::InStream* is = getInStream();
    const rdr::U8* const start = is->getptr();
    if (bytesLeft(is) < 4) throw rdr::BadDataException("video rectangle cut at the block's end");
    const rdr::U32 n = is->readU32();
    if (n <= 1) {
        is->setptr(start);
        return false;
    }
    if (n > bytesLeft(is)) throw rdr::BadDataException("video rectangle beyond the block");
    const rdr::U8 flags = is->readU8();
    const bool key = (flags & 0x0F) != 0;
    if (m_firstFramePending && key && m_processor) m_processor->ProcessKeyFrameEvent();
    if (m_mode != 1) {
        is->setptr(start);
        return true;
    }
    if (m_sink)
        m_sink->OnVncVideoData(const_cast<unsigned char*>(is->getptr()), n - 1, uint32_t(r.width()),
                               uint32_t(r.height()), WBASELIB::GetTickCount(), uint32_t(flags >> 4), key);
    is->setptr(is->getptr() + (n - 1));
    return false;
}

void CVNCViewConnection::imageRect(const rfb::Rect& r, void* pixels, const rfb::RectInfo& info) {
    if (m_busy) return;
    if (m_window) m_window->ImageRect(r, pixels, info.encoding);
    // The raw-frame callback needs the window's current frame as an image; no window of this
    // client keeps one (GetImage is null), so it is never called.
    if (m_firstFramePending) {
        if (m_processor) m_processor->ProcessRenderFirstFrameEvent();
        m_firstFramePending = false;
    }
    if (info.encoding == rfb::encodingVideo) {
        m_stats.OnRecvVideo(uint32_t(r.width()), uint32_t(r.height()), info.length);
    } else if (info.encoding == rfb::encodingTight) {
        m_stats.byteCount += info.length;
    }
    if (m_mode == 1 && info.encoding == rfb::encodingTight) {
        const size_t bytesPP = size_t(cp.pf().bpp / 8);
        const size_t need = kImageRectHeader + size_t(r.width()) * size_t(r.height()) * bytesPP;
        if (m_image.size() < need) m_image.resize(need);
        uint8_t* b = m_image.data();
        b[0] = 1;
        put16(b + 1, uint16_t(r.tl.x));
        put16(b + 3, uint16_t(r.tl.y));
        put16(b + 5, uint16_t(r.width()));
        put16(b + 7, uint16_t(r.height()));
        std::memcpy(b + 9, "RGBA", 4);
        const uint32_t now = WBASELIB::GetTickCount();
        std::memcpy(b + 13, &now, 4);
        b[17] = 0;
        std::memcpy(b + kImageRectHeader, pixels, need - kImageRectHeader);
        if (m_sink) m_sink->OnVncImageRect(b, uint32_t(need));
    }
}

void CVNCViewConnection::framebufferUpdateEnd() {
    m_drawnPending = true;
    LogFrameInfo(WBASELIB::GetTickCount());
    if (!m_window) return;
    m_window->ShowCursor();
    if (!m_busy) {
        m_window->OnDraw();
        m_drawnPending = false;
    }
}

void CVNCViewConnection::LogFrameInfo(uint32_t now) {
    if (!m_frameTimes.empty()) m_frameTimes.back() = now - m_frameTimes.back();
    m_frameTimes.push_back(now);
    if (!m_reportStarted) {
        m_reportStarted = true;
        m_reportTime = now;
    }
    const uint32_t elapsed = now - m_reportTime;
    if (elapsed < kFrameReportMs) return;
    m_frameTimes.pop_back();
    const size_t n = m_frameTimes.size();
    double rate = elapsed > 0 ? double(n + 1) * 1000.0 / double(elapsed) : 0.0;
    double variation = 0;
    if (n > 0) {
        double mean = 0;
        for (uint32_t v : m_frameTimes) mean += v;
        mean /= double(n);
        double sum = 0;
        for (uint32_t v : m_frameTimes) sum += (v - mean) * (v - mean);
        variation = std::sqrt(sum / double(n));
    }
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddString("title", "rcvframeinf");
    json.AddDouble("framerate", rate);
    json.AddDouble("framevar", variation);
    json.EndObject();
    VNCMP_LOG("%s", json.ToString());
    m_lastRate = rate;
    m_lastVariation = variation;
    m_reports++;
    m_frameTimes.clear();
    m_reportTime = now;
}

void CVNCViewConnection::ServerSetPixelFormat(const rfb::PixelFormat& pf) {
    if (!m_window) return;
    m_window->SetPF(pf);
    char text[256];
    const rfb::PixelFormat used = m_window->GetPF();
    used.print(text, sizeof text);
    VNCMP_LOG("Using pixel format %s.\n", text);
    cp.setPF(used);
    const rfb::PixelFormat native = m_window->GetNativePF();
    if (!native.trueColour && native.depth > 0 && native.depth <= 16)
        m_window->RefreshWindowPalette(0, 1 << native.depth);
}

void CVNCViewConnection::keyEvent(rdr::U32 key, bool down) {
    if (state() != RFBSTATE_NORMAL || !m_config.bSendKeyboardEvent || !writer_) return;
    try {
        writer_->keyEvent(key, down);
    } catch (rdr::Exception& e) {
        VNCMP_LOG("Key Event Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::pointerEvent(const rfb::Point& pos, int buttonMask) {
    if (state() != RFBSTATE_NORMAL || !m_config.bSendPointerEvent || !writer_) return;
    try {
        writer_->pointerEvent(pos, buttonMask);
    } catch (rdr::Exception& e) {
        VNCMP_LOG("Point Event Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::clientCutText(const char* text, int len) {
    if (state() != RFBSTATE_NORMAL || !m_config.bSendClipboard || !writer_) return;
    try {
        writer_->clientCutText(text, len);
    } catch (rdr::Exception& e) {
        VNCMP_LOG("Client Cut Text Event Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::PaintCompleted() {
    if (state() == RFBSTATE_NORMAL) m_drawnPending = false;
}

void CVNCViewConnection::CloseWindow() { VNCMP_LOG("window closed.\n"); }

}  // namespace vncview
