// The in-memory window's render: converts the window's RGB565 picture into an I420 frame of
// even size (odd sides drop their last column or row) and hands it to the application's data
// sink. Viewer's thread only; the sink is called on it, synchronously, once per drawn frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WRect.h"

namespace vncview::mem {

class CVncVideoRenderMem {
public:
    CVncVideoRenderMem() = default;
    virtual ~CVncVideoRenderMem();
    CVncVideoRenderMem(const CVncVideoRenderMem&) = delete;
    CVncVideoRenderMem& operator=(const CVncVideoRenderMem&) = delete;

    bool Init(void* parent);
    // Output header: 16-bit plain RGB of the output size, so the window draws RGB565.
    void GetRenderFormat(tagBITMAPINFOHEADER* format) const;
    // False for a side of 0 (or one that rounds down to 0), a converter that cannot be made or
    // set up, or an output buffer that cannot be allocated; Draw then delivers nothing until a
    // format succeeds.
    bool SetVideoFormat(const tagBITMAPINFOHEADER& format);
    // Converts the input picture and gives it to sink (when not null). The frame stays valid
    // until the next Draw or format change. available: the bytes at data; a picture shorter than
    // the input format is not read.
    void Draw(unsigned char* data, IVNCDataSink* sink, size_t available = SIZE_MAX);
    int SetDstRect(const tagRECT*) { return 0; }
    void GetDstRect(tagRECT* r) const { *r = m_dstRect; }
    void GetOriginalViewRect(tagRECT* r) const { *r = m_dstRect; }
    bool GetWindowSize(int* width, int* height) const;
    void SetRenderWnd(void* parent);

    // How many times a converter was made (tests: a frame of the same size reuses it).
    int converterSetups() const { return m_converterSetups; }
    const unsigned char* outputBuffer() const { return m_output; }

private:
    tagRECT m_dstRect;
    void* m_parent = nullptr;
    void* m_converter = nullptr;
    unsigned char* m_output = nullptr;
    uint32_t m_outputCapacity = 0;
    tagBITMAPINFOHEADER m_inFormat{};
    tagBITMAPINFOHEADER m_outFormat{};
    bool m_ready = false;
    int m_converterSetups = 0;
};

}  // namespace vncview::mem
