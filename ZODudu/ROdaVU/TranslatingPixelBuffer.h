// The viewer window's full-frame pixel buffer: it keeps the picture in the render's native
// format and translates the host's pixel format into it as rectangles arrive; I420 frames are
// converted into it. The iOS and the in-memory window each derive their own buffer (log writer
// and log path).
//
// Translation: an input of more than 16 bits per pixel goes through one table per channel
// (maximum + 1 entries each), an input of 8 or 16 bits through one table for every possible
// pixel (256 or 65,536 entries). Input formats come from the host: bits per pixel other than
// 8, 16 or 32, channel shifts at or past the bits per pixel, maxima above 65535, a colour-mapped
// format of more than 8 bits and, for 16 and 32 bits, a big-endian format ("Internal error:
// inPF is not native endian") are refused with rdr::Exception before anything changes.
//
// One thread (the viewer's) uses a buffer; nothing here locks.
#pragma once

#include <cstdint>
#include <vector>

#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/rfb/ColourMap.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/TransImageGetter.h"

namespace vncview {

// The native pixel format for a render's output header: 8 bits or less give a depth of that
// many bits in 8 bits per pixel; plain RGB or bit fields of 15, 16, 24 or 32 bits give the
// usual masks; anything else gives channel masks (maxima and shifts) of 0. Little-endian.
rfb::PixelFormat NativeFormatFromHeader(const tagBITMAPINFOHEADER& header);

class TranslatingPixelBuffer : public rfb::FullFramePixelBuffer, public rfb::ColourMap {
public:
    enum class Method { None, WholePixel, PerChannel };

    ~TranslatingPixelBuffer() override;
    TranslatingPixelBuffer(const TranslatingPixelBuffer&) = delete;
    TranslatingPixelBuffer& operator=(const TranslatingPixelBuffer&) = delete;

    // Input format change (the native format stays).
    virtual void setPFIn(const rfb::PixelFormat& pf);
    // Input and native format; an out format of 8 bits per pixel or less is ignored ("Invalid
    // out pixel format,bpp = %d."). A new native format reallocates the picture, cleared.
    virtual void setPF(const rfb::PixelFormat& in, const rfb::PixelFormat& out);
    // A new native format, the input format kept.
    void setPF(const rfb::PixelFormat& out) override { setPF(m_inPF, out); }
    virtual rfb::PixelFormat getPFIn() const { return m_inPF; }
    // Keeps the top-left overlap of the old picture; the rest is black. Negative sides are
    // refused (logged, nothing changes).
    virtual void setSize(int w, int h);

    // Drawing in the input format, clipped to the buffer.
    void fillRect(const rfb::Rect& r, uint32_t pixel) override;
    void imageRect(const rfb::Rect& r, const void* pixels, int stride = 0, int unused = 0) override;
    void maskRect(const rfb::Rect& r, const void* pixels, const void* mask) override;
    void maskRect(const rfb::Rect& r, uint32_t pixel, const void* mask) override;
    // data: the four bytes "I420", then an I420 picture of r's size (luma rows stride bytes
    // apart, r's width when 0). r must lie inside the buffer, else nothing is drawn. The
    // converter is set up again only when r's size changed; a failed set-up drops the frame.
    void imageRectI420(const rfb::Rect& r, const void* data, int stride);

    // Palette entry (components 0 to 65535); indexes outside 0..255 are ignored.
    void setColour(int i, int r, int g, int b);
    void getColour(int i, int* r, int* g, int* b) override;
    void RefreshPalette();

    bool translating() const { return m_translate; }
    Method method() const { return m_method; }
    // Entries of the translation table: every pixel's for the whole-pixel method, the sum of
    // the three channels' for the per-channel one.
    size_t tableEntries() const { return m_tableEntries; }
    uint8_t* pixels() { return data; }
    size_t byteSize() const { return size_t(width_) * size_t(height_) * size_t(format.bpp / 8); }
    // How many times the I420 converter was set up successfully.
    int converterSetups() const { return m_converterSetups; }

protected:
    // logName: the log writer's name; logPath: the module-log source path; logUnchangedSize:
    // setSize with the current size writes "size unchanged by setSize()".
    TranslatingPixelBuffer(const char* logName, const char* logPath, bool logUnchangedSize);

private:
    void RecreateBuffer(int w, int h);
    void StoreInput(const rfb::PixelFormat& pf);
    void BuildTranslation();
    bool CheckImgConverter(const rfb::Rect& r);
    // Translates w x h input pixels (rows inStride pixels apart) to out (rows outStride apart).
    void Translate(const void* in, int inStride, void* out, int outStride, int w, int h) const;
    rfb::Rect Clip(const rfb::Rect& r) const;

    rfb::LogWriter m_log;
    const char* m_logPath;
    bool m_logUnchangedSize;

    int m_palette[256][3] = {};
    rfb::PixelFormat m_inPF;
    int m_stride = 0;
    bool m_translate = false;
    bool m_perChannel = false;
    std::vector<uint8_t> m_table;
    rfb::TransFn m_transFn = nullptr;
    Method m_method = Method::None;
    size_t m_tableEntries = 0;
    void* m_converter = nullptr;
    rfb::Rect m_lastI420;
    int m_converterSetups = 0;
};

}  // namespace vncview
