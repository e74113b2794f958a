#include "ZODudu/ROdaVU/mem/ViewWindowMem.h"

#include <cstring>

#include "ZODudu/ROdaVU/VncMPLog.h"

namespace vncview::mem {

CViewWindowMem::CViewWindowMem(Callback* callback, void* parent, IVNCDataSink* sink)
    : m_callback(callback), m_parent(parent), m_buffer(std::make_unique<PixerBufferMem>()),
      m_render(std::make_unique<CVncVideoRenderMem>()), m_sink(sink) {
    VNCMP_LOG("Construct CViewWindowMem object.\n");
}

CViewWindowMem::~CViewWindowMem() {
    m_render.reset();
    m_buffer.reset();
    VNCMP_LOG("Deconstruct CViewWindowMem object.\n");
}

rfb::PixelFormat CViewWindowMem::GetNativePF() {
    tagBITMAPINFOHEADER header{};
    m_render->GetRenderFormat(&header);
    return NativeFormatFromHeader(header);
}

void CViewWindowMem::GiveRenderVideoFormat(int w, int h) {
    tagBITMAPINFOHEADER header{};
    m_render->GetRenderFormat(&header);
    header.biWidth = w;
    header.biHeight = h;
    header.biSizeImage = uint32_t(uint64_t(w > 0 ? w : 0) * uint64_t(h > 0 ? h : 0) * header.biBitCount / 8);
    m_render->SetVideoFormat(header);
}

void CViewWindowMem::InitRender() {
    if (m_renderInit) return;
    m_renderInit = true;
    m_render->Init(m_parent);
    GiveRenderVideoFormat(m_pendingWidth, m_pendingHeight);
    m_render->SetDstRect(&m_pendingRect);
    m_buffer->setPF(m_buffer->getPFIn(), GetNativePF());
}

void CViewWindowMem::SetSize(int w, int h) {
    m_buffer->setSize(w, h);
    if (m_renderInit) GiveRenderVideoFormat(w, h);
    else m_pendingWidth = w, m_pendingHeight = h;
    VNCMP_LOG("CViewWindowMem::setSize,w = %d,h = %d.\n", w, h);
}

void CViewWindowMem::SetPF(const rfb::PixelFormat& pf) {
    if (!pf.equal(m_buffer->getPFIn())) SetCursor(0, 0, rfb::Point(0, 0), nullptr, nullptr);
    if (m_renderInit) m_buffer->setPF(pf, GetNativePF());
    else m_buffer->setPFIn(pf);
}

void CViewWindowMem::SetCursor(int w, int h, const rfb::Point& hotspot, void* data, void* mask) {
    m_hotspot = hotspot;
    const rfb::PixelFormat in = m_buffer->getPFIn();
    if (w <= 0 || h <= 0 || (in.bpp != 8 && in.bpp != 16 && in.bpp != 32)) {
        m_cursor.setSize(0, 0);
        return;
    }
    m_cursor.setPF(in);
    m_cursor.setSize(w, h);
    m_cursor.hotspot = hotspot;
    if (data != nullptr) m_cursor.imageRect(m_cursor.getRect(), data);
    if (mask != nullptr && m_cursor.mask != nullptr) memcpy(m_cursor.mask, mask, size_t(m_cursor.maskLen()));
    m_cursor.crop();
}

void CViewWindowMem::FillRect(const rfb::Rect& r, unsigned pixel) {
    if (!m_renderInit) InitRender();
    m_buffer->fillRect(r, pixel);
}

void CViewWindowMem::ImageRect(const rfb::Rect& r, void* data, int n) {
    if (!m_renderInit) InitRender();
    if (n == kImageRectI420) m_buffer->imageRectI420(r, data, 0);
    else m_buffer->imageRect(r, data, 0);
}

void CViewWindowMem::CopyRect(const rfb::Rect& r, int srcX, int srcY) {
    if (!m_renderInit) InitRender();
    m_buffer->copyRect(r, rfb::Point(r.tl.x - srcX, r.tl.y - srcY));
}

void CViewWindowMem::OnDraw() {
    if (m_renderInit) m_render->Draw(m_buffer->pixels(), m_sink, m_buffer->byteSize());
}

void CViewWindowMem::SetWindowRect(const tagRECT& r) {
    if (!m_renderInit) {
        m_pendingRect = r;
        return;
    }
    m_render->SetDstRect(&r);
    if (m_buffer->pixels() != nullptr) m_render->Draw(m_buffer->pixels(), m_sink, m_buffer->byteSize());
}

void CViewWindowMem::GetWindowRect(tagRECT* r) {
    if (r == nullptr) return;
    if (m_renderInit) m_render->GetDstRect(r);
    else *r = m_pendingRect;
}

void CViewWindowMem::GetWindowSize(tagSIZE* size) {
    if (size == nullptr) return;
    int w = 0, h = 0;
    if (!m_renderInit || !m_render->GetWindowSize(&w, &h)) w = h = 0;
    size->cx = w;
    size->cy = h;
}

void CViewWindowMem::SetParentWnd(void* parent) {
    if (parent == m_parent) return;
    m_parent = parent;
    if (!m_renderInit) return;
    m_render->SetRenderWnd(parent);
    if (m_buffer->pixels() != nullptr) OnDraw();
}

int CViewWindowMem::CheckViewSize(unsigned long long* out1, long long* out2) {
    if (!m_renderInit) return 0;
    tagRECT dst;
    m_render->GetDstRect(&dst);
    if (dst.left == m_lastDstRect.left && dst.top == m_lastDstRect.top && dst.right == m_lastDstRect.right &&
        dst.bottom == m_lastDstRect.bottom)
        return 0;
    int w = 0, h = 0;
    if (!m_render->GetWindowSize(&w, &h)) return 0;
    m_lastDstRect = dst;
    const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    if (out1 != nullptr) *out1 = (uint64_t(uint32_t(w)) << 16) | uint32_t(h);
    if (out2 != nullptr) *out2 = int64_t(int32_t(uint32_t(dw) << 16 | (uint32_t(dh) & 0xFFFF)));
    VNCMP_LOG("CViewWindowMem::View Size Changed,w = %d %d,h = %d %d.\n", dw, w, dh, h);
    return 1;
}

}  // namespace vncview::mem
