// The H.264 decoder of the OpenH264 row of the codec plug-in table.
#pragma once

#include <cstdint>

#include "third/VCodecWrapper/VCodecWrapper.h"

#include <wels/codec_api.h>

// Decodes SVC or plain H.264 into packed "I420", or "YV12" through the picture converter. A
// decoder belongs to one thread.
class CVideoDecoderOpenH264 {
public:
    CVideoDecoderOpenH264() = default;
    virtual ~CVideoDecoderOpenH264();
    CVideoDecoderOpenH264(const CVideoDecoderOpenH264&) = delete;
    CVideoDecoderOpenH264& operator=(const CVideoDecoderOpenH264&) = delete;

    // Decodes one coded frame; the frame's nOutDataLen is the output's capacity on entry. "I420"
    // output: the decoded picture packed (width x height x 3/2 bytes for even sizes), its size / 8
    // in wDecWidth8 / wDecHeight8. "YV12" output: the picture must have the output format's size
    // (up to 7 pixels more are cropped); the output length is the format's image size. False with
    // length 0 when no picture came out or it does not fit.
    virtual bool Decompress(Video_Code_Frame& frame);
    virtual void StopDecompress();
    virtual bool StartDecompress(const tagBITMAPINFOHEADER& format);

private:
    tagBITMAPINFOHEADER m_format{};
    int32_t m_nFrames = 0;
    ISVCDecoder* m_pDecoder = nullptr;
    void* m_pConverter = nullptr;
    uint8_t* m_pStaging = nullptr;
    uint32_t m_nStagingSize = 0;
};

// Plug-in entries of the OpenH264 row's decoder; the open entry ignores the context.
void* OpenH264DecoderOpen_VCodecWraper(void* context, const tagBITMAPINFOHEADER* format);
// The write-out flag is not used: the picture is always written.
int32_t OpenH264DecoderFrameDec_VCodecWraper(void* decoder, Video_Code_Frame* frame, bool output);
void OpenH264DecoderClose_VCodecWraper(void* decoder);
