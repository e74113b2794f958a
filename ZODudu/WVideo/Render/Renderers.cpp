#include "ZODudu/WVideo/Render/Renderers.h"

#include "ZODudu/WVideo/Render/VideoRenderIOS.h"
#include "ZODudu/WVideo/VideoCode/VideoCoder.h"
#include "third/VCodecWrapper/VCodecWrapper.h"

namespace wvideo {

RenderBase* RenderBase::CreateRender(RenderImp kind) {
    switch (kind) {
        case RENDER_IMP_PLATFORM:
            return new CVideoRenderIOS();
        case RENDER_IMP_DECODER:
            return new CDecoderBuiltInRender();
        default:
            return new CNullRender();
    }
}

void CDecoderBuiltInRender::RenderControl(int code, tagRECT* rect) {
    if (m_pDecoder == nullptr || m_pDecoder->pCodec == nullptr || m_pDecoder->pDll == nullptr ||
        m_pDecoder->pDll->DecRenderControl == nullptr) {
        return;
    }
    m_pDecoder->pDll->DecRenderControl(m_pDecoder->pCodec, code, rect);
}

void CDecoderBuiltInRender::Draw(unsigned char*, unsigned int) { RenderControl(100, nullptr); }

bool CDecoderBuiltInRender::SetSourceFormat(const tagBITMAPINFOHEADER& format) {
    m_inFormat = format;
    return true;
}

void CDecoderBuiltInRender::SetRenderWnd(void* window) {
    if (window != nullptr) m_hWnd = window;
}

void CDecoderBuiltInRender::SetDisplayMode(int mode) {
    if (m_pDecoder == nullptr || m_pDecoder->pCodec == nullptr || m_pDecoder->pDll == nullptr ||
        m_pDecoder->pDll->DecSetDisplayMode == nullptr) {
        return;
    }
    m_pDecoder->pDll->DecSetDisplayMode(m_pDecoder->pCodec, mode);
}

void CDecoderBuiltInRender::GetDrawRect(tagRECT* rect) { RenderControl(2, rect); }

void CDecoderBuiltInRender::GetWinRect(tagRECT* rect) { RenderControl(1, rect); }

void CDecoderBuiltInRender::GetDisplayRect(tagRECT* rect) {
    if (rect == nullptr) return;
    rect->left = 0;
    rect->top = 0;
    rect->right = 1920;
    rect->bottom = 1080;
}

void CDecoderBuiltInRender::GetMonitorSize(double* width, double* height) {
    if (width == nullptr || height == nullptr) return;
    *width = 0;
    *height = 0;
}

}  // namespace wvideo
