// The overlay texts of a video stream: text filters by index (0 is the default text), each with
// the scale it is drawn at, and the video format they draw on. On this platform no text filter
// can be created, so entries are kept and counted but draw nothing.
//
// Lock: m_lock, taken by every operation; nothing is called with it held but the TImage_TextFilter
// functions.
#pragma once

#include <map>

#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WLock.h"

namespace WVideo {

class CVideoTextWriter {
public:
    CVideoTextWriter();
    virtual ~CVideoTextWriter();
    CVideoTextWriter(const CVideoTextWriter&) = delete;
    CVideoTextWriter& operator=(const CVideoTextWriter&) = delete;

    // A text updates the index's entry (or creates it); a null text removes the entry.
    void SetText3(int index, const wchar_t* text, unsigned int colour, int x, int y, float scale);
    void SetText2(const wchar_t* text, unsigned int colour, int x, int y, float scale);
    // Index 0 in orange (0xFF8000) at 0, 0 with scale 0.1.
    void SetText(const wchar_t* text);
    void SetVideoFormat(const tagBITMAPINFOHEADER& format);
    bool IsSupportFormat(const tagBITMAPINFOHEADER& format, tagBITMAPINFOHEADER* out, bool vflip);
    void WriteText(unsigned char* frame, int width);
    // Each entry draws with size = its scale x size, truncated.
    void WriteText2(unsigned char* frame, int a, int b, int c, int size);
    int GetTextCount();
    void ClearText();

private:
    struct Entry {
        void* filter;
        float scale;
    };
    WBASELIB::WLock m_lock;
    std::map<int, Entry> m_texts;
    tagBITMAPINFOHEADER m_format{};
};

}  // namespace WVideo
