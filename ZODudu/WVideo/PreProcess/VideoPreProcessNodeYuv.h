// The pre-process node of a camera that delivers pixels. For each frame, in this order: convert
// the camera format to planar YUV (flipping where asked), run the GPU beauty filter when a level
// is set, rotate, mirror, draw the overlay texts, hand a copy to the raw-data callback, and scale
// to the encoder's input size with a box filter. Rotation, mirroring and scaling are libyuv's.
//
// Configuration (SetPreProcessNodePreviewParam):
// - output format: planar input ("I420", "IYUV", "YV12") keeps its format, any other becomes
//   "I420"; a rotation of 90, 180 or 270 always gives "I420".
// - processed format: the output format after rotation (width and height swapped for 90 and
//   270); it is written back into the parameter's capture format.
// - flip: (negative height) XOR (vertical-flip flag) XOR (input of the RGB family: 0, 3, "RGB5",
//   "RGB6"), compared with (output of the RGB family); the converter is asked to flip when they
//   differ. The converter turns the RGB rows over itself, so for 32-bit RGB the two cancel: a
//   picture is turned over exactly when the flag or a negative height asks for it.
// - a converter is needed when the picture must flip, its format is not planar or it is rotated.
// - two work buffers of width x height x 3 bytes (enough for the encoder's picture too), sized
//   once per configuration; frames use them in turn, nothing is allocated per frame.
//
// Frames are refused (RunPreprocess returns 0, nothing is handed on) when: the frame is null, has
// no data, or its size differs from the configured camera size; a converter is needed but could
// not be made or could not take the formats, or the conversion fails (a short frame); the work
// buffers could not be allocated and the frame needs them (conversion, rotation, mirror,
// scaling); the final scaling fails. A rotation or mirror that libyuv refuses leaves the picture
// as it was at that step.
//
// The beauty filter runs on the planar picture, after conversion, so the flip and every camera
// format are honoured; its GL context is made on first use. It needs a scratch buffer of width x
// height x 4 bytes: out's buffer (out->data, out->length) when large enough, else one the node
// keeps.
//
// No lock: the processor calls a node under its own lock or on its thread, one call at a time.
// Log lines go to the video module's log hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZODudu/WVideo/PreProcess/VideoPreProcessBase.h"
#include "ZODudu/WVideo/VideoTextWriter.h"

namespace WVideo {

class OpenglesProcess;

class CVideoPreProcessBaseYuv : public CVideoPreProcessBase {
public:
    explicit CVideoPreProcessBaseYuv(uint32_t streamId);
    ~CVideoPreProcessBaseYuv() override;

    // in: the camera frame (its bytes may be rewritten by the beauty filter). out: on success its
    // width, height, FourCC, data and length describe the picture for the encoder, which lies in
    // in's buffer or in one of the node's work buffers until the next call. 1 on success.
    int RunPreprocess(VideoFrame* in, VideoFrame* out) override;
    // Clears the texts, frees the work buffers, the converter and the filters, forgets the formats.
    int DestroyPreprocess(VideoFrame* frame) override;
    // 0 for a null parameter or a zero width or height (nothing changes then); else 1, also
    // when the converter or the work buffers could not be had (logged; frames are refused).
    int SetPreProcessNodePreviewParam(VideoPreProcossPara* para) override;
    int SetPreProcessNodeEncodeParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param,
                                     bool hardware) override;
    void SetText3(int index, const wchar_t* text, unsigned int colour, int scaleNum, int scaleDen, int x,
                  int y) override;
    void SetText2(const wchar_t* text, unsigned int colour, int scaleNum, int scaleDen, int x, int y) override;
    void SetText(const wchar_t* text) override;

    // What the configuration decided.
    const tagBITMAPINFOHEADER& InputFormat() const { return m_inFormat; }
    const tagBITMAPINFOHEADER& OutputFormat() const { return m_outFormat; }
    const tagBITMAPINFOHEADER& ProcessedFormat() const { return m_procFormat; }
    const tagBITMAPINFOHEADER& EncoderFormat() const { return m_encFormat; }
    bool NeedsConverter() const { return m_bNeedConverter; }
    bool HasConverter() const { return m_converter != nullptr; }
    bool ConverterFlip() const { return m_bConverterFlip; }
    uint32_t WorkBufferSize() const { return m_workSize; }
    int BeautyLevel() const { return m_beautyLevel; }
    bool Mirror() const { return m_bMirror; }
    // The beauty filter, null until a frame needed it.
    OpenglesProcess* BeautyProcess() const { return m_gl.get(); }
    CVideoTextWriter& TextWriter() { return m_textWriter; }

    // Tests: how the work buffers are allocated (null restores malloc).
    typedef void* (*PFN_Alloc)(size_t bytes);
    static void SetWorkBufferAllocator(PFN_Alloc alloc);

private:
    bool AllocateWorkBuffers(uint64_t bytes);
    void FreeWorkBuffers();
    bool CreateImgConverter(const tagBITMAPINFOHEADER& in, const tagBITMAPINFOHEADER& out, bool flip);
    void DestroyImgConverter();
    void CreateDenoiseFilter();
    void FreeDenoiseFilter();
    void RunBeauty(uint8_t* picture, uint32_t& length, uint32_t width, uint32_t height, uint32_t& fourcc,
                   VideoFrame* out);
    bool I420RotateWrap(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t width, uint32_t height,
                        uint32_t fourcc);
    bool I420MirrorWrap(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t width, uint32_t height,
                        uint32_t fourcc);
    bool I420ScaleWrap(const uint8_t* src, uint32_t srcLength, uint32_t width, uint32_t height, uint32_t fourcc,
                       uint8_t* dst);

    bool m_bDeinterlace = false;
    bool m_bDenoise = false;
    bool m_bNeedConverter = false;
    bool m_bMirror = false;
    CVideoTextWriter m_textWriter;
    uint32_t m_workSize = 0;
    uint8_t* m_work[2] = {nullptr, nullptr};
    void* m_converter = nullptr;
    bool m_bConverterReady = false;  // the converter took the formats
    bool m_bConverterFlip = false;
    void* m_denoise = nullptr;
    void* m_sharpen = nullptr;
    void* m_colorEnhance = nullptr;
    tagBITMAPINFOHEADER m_inFormat{};
    tagBITMAPINFOHEADER m_outFormat{};
    tagBITMAPINFOHEADER m_procFormat{};
    tagBITMAPINFOHEADER m_encFormat{};
    uint32_t m_streamId;
    int32_t m_rotation = 0;
    int32_t m_beautyLevel = 0;
    VideoFrame m_callbackFrame{};
    std::unique_ptr<OpenglesProcess> m_gl;
    std::vector<uint8_t> m_glScratch;
    bool m_bLoggedSize = false;
};

}  // namespace WVideo
