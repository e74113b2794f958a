#include "ZODudu/WVideo/VideoTextWriter.h"

#include "ZODudu/WVideo/TImageFilter.h"

namespace WVideo {

CVideoTextWriter::CVideoTextWriter() = default;

CVideoTextWriter::~CVideoTextWriter() { ClearText(); }

void CVideoTextWriter::SetText3(int index, const wchar_t* text, unsigned int colour, int x, int y, float scale) {
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_texts.find(index);
    if (it != m_texts.end()) {
        if (text != nullptr) {
            TImage_TextFilter_SetText2(it->second.filter, text, colour, x, y);
            it->second.scale = scale;
        } else {
            TImage_TextFilter_Destroy(it->second.filter);
            m_texts.erase(it);
        }
        return;
    }
    if (text == nullptr) return;
    void* filter = TImage_TextFilter_Create();
    TImage_TextFilter_SetFormat(filter, m_format);
    TImage_TextFilter_SetText2(filter, text, colour, x, y);
    m_texts.emplace(index, Entry{filter, scale});
}

void CVideoTextWriter::SetText2(const wchar_t* text, unsigned int colour, int x, int y, float scale) {
    SetText3(0, text, colour, x, y, scale);
}

void CVideoTextWriter::SetText(const wchar_t* text) { SetText3(0, text, 0xFF8000, 0, 0, 0.1f); }

void CVideoTextWriter::SetVideoFormat(const tagBITMAPINFOHEADER& format) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_format = format;
    for (auto& [index, entry] : m_texts) TImage_TextFilter_SetFormat(entry.filter, format);
}

bool CVideoTextWriter::IsSupportFormat(const tagBITMAPINFOHEADER& format, tagBITMAPINFOHEADER* out, bool vflip) {
    WBASELIB::WAutoLock guard(&m_lock);
    return TImage_TextFilter_IsSupportFormat(format, out, vflip);
}

void CVideoTextWriter::WriteText(unsigned char* frame, int width) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& [index, entry] : m_texts) TImage_TextFilter_DrawText(entry.filter, frame, width);
}

void CVideoTextWriter::WriteText2(unsigned char* frame, int a, int b, int c, int size) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& [index, entry] : m_texts)
        TImage_TextFilter_DrawText2(entry.filter, frame, a, b, c, int(entry.scale * float(size)));
}

int CVideoTextWriter::GetTextCount() {
    WBASELIB::WAutoLock guard(&m_lock);
    return int(m_texts.size());
}

void CVideoTextWriter::ClearText() {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& [index, entry] : m_texts) TImage_TextFilter_Destroy(entry.filter);
    m_texts.clear();
}

}  // namespace WVideo
