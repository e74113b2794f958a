#include "ZODudu/ROdaVU/mem/VideoRenderMem.h"

#include <cstdlib>
#include <cstring>

#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/WVideo/TImageFilter.h"

namespace vncview::mem {

CVncVideoRenderMem::~CVncVideoRenderMem() {
    free(m_output);
    TImage_Convert_Destroy(m_converter);
}

bool CVncVideoRenderMem::Init(void* parent) {
    m_inFormat = {};
    m_outFormat.biSize = 40;
    m_outFormat.biPlanes = 1;
    m_outFormat.biBitCount = 12;
    m_outFormat.biCompression = MakeFourCC('I', '4', '2', '0');
    m_parent = parent;
    return true;
}

void CVncVideoRenderMem::GetRenderFormat(tagBITMAPINFOHEADER* format) const {
    *format = m_outFormat;
    format->biPlanes = 1;
    format->biBitCount = 16;
    format->biCompression = 0;
}

bool CVncVideoRenderMem::SetVideoFormat(const tagBITMAPINFOHEADER& fmt) {
    const int w = fmt.biWidth & ~1, h = fmt.biHeight & ~1;
    if (fmt.biWidth <= 0 || fmt.biHeight <= 0 || w <= 0 || h <= 0) {
        // The window's picture no longer has this render's size: nothing is delivered until
        // a format it can take arrives.
        m_ready = false;
        // Forgotten as well, so that a new parent does not bring the old size back.
        m_inFormat = {};
        VNCMP_LOG("CVncVideoRenderMem::SetVideoFormat failed,invalid input format.\n");
        return false;
    }
    if (m_ready && memcmp(&fmt, &m_inFormat, sizeof fmt) == 0) {
        VNCMP_LOG("CVncVideoRenderMem::SetVideoFormat,format unchanged.\n");
        return true;
    }
    m_ready = false;
    TImage_Convert_Destroy(m_converter);
    m_converter = nullptr;
    m_outFormat.biWidth = w;
    m_outFormat.biHeight = h;
    const uint64_t outSize = uint64_t(w) * uint64_t(h) * 12 / 8;
    m_outFormat.biSizeImage = uint32_t(outSize);
    if (!(fmt.biCompression == m_outFormat.biCompression && fmt.biBitCount == m_outFormat.biBitCount &&
          fmt.biPlanes == m_outFormat.biPlanes)) {
        m_converter = TImage_Convert_Create();
        if (m_converter == nullptr) {
            VNCMP_LOG("CVncVideoRenderMem::SetVideoFormat,TImage_Convert_Create failed.\n");
            return false;
        }
        // The converter takes the even-sized top-left part of the picture.
        if (!TImage_Convert_SetFormat(m_converter, fmt, m_outFormat, true)) {
            TImage_Convert_Destroy(m_converter);
            m_converter = nullptr;
            return false;
        }
        ++m_converterSetups;
        VNCMP_LOG("TImage_Convert_SetFormat::SetVideoFormat,In compression = %u,bitcount = %d,render compression = "
                  "%u,bitcount = %d.\n",
                  fmt.biCompression, fmt.biBitCount, m_outFormat.biCompression, m_outFormat.biBitCount);
        if (outSize > UINT32_MAX) return false;
        if (m_outputCapacity < outSize) {
            free(m_output);
            m_outputCapacity = 0;
            m_output = static_cast<unsigned char*>(malloc(size_t(outSize)));
            if (m_output == nullptr) {
                VNCMP_LOG("CVncVideoRenderMem::SetVideoFormat,aligned_malloc failed.\n");
                return false;
            }
            m_outputCapacity = uint32_t(outSize);
        }
    }
    m_inFormat = fmt;
    m_dstRect = tagRECT{0, 0, w, h};
    m_ready = true;
    VNCMP_LOG("Set render video input format,width = %d,height = %d,bitcount = %d,compression = %u.\n", fmt.biWidth,
              fmt.biHeight, fmt.biBitCount, fmt.biCompression);
    return true;
}

void CVncVideoRenderMem::Draw(unsigned char* data, IVNCDataSink* sink, size_t available) {
    if (!m_ready || data == nullptr || available < m_inFormat.biSizeImage) return;
    unsigned char* frame = data;
    if (!(m_inFormat.biCompression == m_outFormat.biCompression && m_inFormat.biBitCount == m_outFormat.biBitCount)) {
        if (m_converter == nullptr || m_output == nullptr) return;
        const int inBytes = m_inFormat.biBitCount / 8;
        if (TImage_Convert_Convert(m_converter, data, m_inFormat.biSizeImage, m_inFormat.biWidth * inBytes, m_output,
                                   m_outFormat.biWidth) != 0)
            return;
        frame = m_output;
    }
    if (sink != nullptr)
        sink->OnVncFrame(uint32_t(m_outFormat.biWidth), uint32_t(m_outFormat.biHeight), m_outFormat.biSizeImage, frame);
}

bool CVncVideoRenderMem::GetWindowSize(int* width, int* height) const {
    *width = m_outFormat.biWidth;
    *height = m_outFormat.biHeight;
    return true;
}

void CVncVideoRenderMem::SetRenderWnd(void* parent) {
    if (parent == nullptr) return;
    const tagBITMAPINFOHEADER copy = m_inFormat;
    Init(parent);
    m_ready = false;
    SetVideoFormat(copy);
}

}  // namespace vncview::mem
