// The FFmpeg software decoders of the codec plug-in table (H.264, H.265, WMV9, VP8, VP9): coded
// frames in, packed "I420" or "YV12" pictures of the output format out. Also the one-time FFmpeg
// set-up and the process-wide lock around decoder opening and closing.
//
// Locks: one, the decoder lock (FFMPEG_DEC::FFLock, recursive), held by every decoder open and
// close and by nothing else; no listener is called under it. Decoding takes no lock: a decoder
// belongs to one thread. The WMV9 codec opens (and reopens) inside the decode call; a header it
// cannot open with leaves it closed until a frame brings one it can.
#pragma once

#include <cstdint>
#include <mutex>

#include "third/VCodecWrapper/VCodecWrapper.h"

struct AVCodec;
struct AVCodecContext;

namespace FFMPEG_DEC {

class FFLock {
public:
    FFLock() = default;
    virtual ~FFLock() = default;
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds an FFLock for its lifetime; a null lock does nothing.
class FFAutoLock {
public:
    explicit FFAutoLock(FFLock* lock) : m_pLock(lock) {
        if (m_pLock) m_pLock->Lock();
    }
    virtual ~FFAutoLock() {
        if (m_pLock) m_pLock->Unlock();
    }
    FFAutoLock(const FFAutoLock&) = delete;
    FFAutoLock& operator=(const FFAutoLock&) = delete;

private:
    FFLock* m_pLock;
};

}  // namespace FFMPEG_DEC

// FFmpeg's decoders, found once by FFmpegInit (null when the library lacks one).
extern const AVCodec* p_ff_h264_decoder;
extern const AVCodec* p_ff_h265_decoder;
extern const AVCodec* p_ff_wmv3_decoder;
extern const AVCodec* p_ff_vp8_decoder;
extern const AVCodec* p_ff_vp9_decoder;
extern const AVCodec* p_ff_mch26_decoder;  // "h264_mediacodec": absent on this platform, never used

// Finds the decoders, once per process; later and concurrent calls wait for the first.
void FFmpegInit();

// Opens a decoder of a codec id (2, 3, 6, 7 or 9) writing pictures of the output format ("I420"
// or "YV12"); null on failure. The decoder refuses a stream whose pictures (coded or shown, so
// a small cropping window on a large coded picture too) have more pixels than the format's with
// 128 more on each side: it never allocates for a larger picture. WMV9 decoders
// open their codec on the first frame that carries the sequence header.
void* _DllDecOpen2_VCodecWraper(const tagBITMAPINFOHEADER* format, int codecId);
// Decodes one coded frame. The frame's nOutDataLen is the output buffer's capacity on entry; a
// picture that does not fit is refused (0, logged). A decoded picture up to 7 pixels wider or
// taller than the output format is cropped to it; a larger difference gives 0. Without write-out,
// nonzero tells that a picture of the format's size came out. WMV9 frames start with their framing:
// 'I', a 32-bit little-endian length of 0 to 16 and that many bytes of sequence header, or one
// other byte; then the coded frame.
int32_t FFSoftDecoderFrameDec(void* decoder, Video_Code_Frame* frame, bool output);
void FFDecoderClose(void* decoder);

// The framing in front of every WMV9 frame: 'I', a 32-bit little-endian length of 0 to 16 and
// that many bytes of sequence header; or one other byte.
struct FFWmv9Framing {
    bool header = false;             // 'I': a sequence header came with the frame
    int32_t headerLen = 0;
    const uint8_t* headerData = nullptr;
    size_t framingLen = 0;           // bytes in front of the coded frame
};
// Reads the framing of a frame of size bytes; false when it is cut short or its length is
// outside 0 to 16.
bool FFReadWmv9Framing(const uint8_t* data, size_t size, FFWmv9Framing* out);

// For inspection: the decoder's codec context (null after a failed WMV9 open, until the next).
const AVCodecContext* FFDecoderCodecContext(void* decoder);

// Plug-in entries of the decoder rows; the open entries ignore the context.
VideoCodecPluginInfoEx* FFSoftH264DecoderInfo(VideoCodecPluginInfoEx* info);
VideoCodecPluginInfoEx* FFSoftH265DecoderInfo(VideoCodecPluginInfoEx* info);
VideoCodecPluginInfoEx* FFWmv9DecoderInfo(VideoCodecPluginInfoEx* info);
VideoCodecPluginInfoEx* FFVp8DecoderInfo(VideoCodecPluginInfoEx* info);
VideoCodecPluginInfoEx* FFVp9DecoderInfo(VideoCodecPluginInfoEx* info);
void* FFSoftH264DecoderOpen(void* context, const tagBITMAPINFOHEADER* format);
void* FFSoftH265DecoderOpen(void* context, const tagBITMAPINFOHEADER* format);
void* FFWmv9DecoderOpen(void* context, const tagBITMAPINFOHEADER* format);
void* FFVp8DecoderOpen(void* context, const tagBITMAPINFOHEADER* format);
void* FFVp9DecoderOpen(void* context, const tagBITMAPINFOHEADER* format);
