// Helpers of the codec plug-in suites: a capture of the codec log, picture formats and encoder
// settings, a moving test sequence, and encode/decode loops over a plug-in's entries.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/VideoSignals.h"
#include "third/VCodecWrapper/CodecLog.h"
#include "third/VCodecWrapper/VCodecWrapper.h"

namespace codectest {

// The codec log's lines while alive (one capture at a time).
class CodecLogLines {
public:
    CodecLogLines() {
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Lines().clear();
            Files().clear();
        }
        ZMVCodecSetLogFuncEx_VCodecWraper(&Hook);
    }
    ~CodecLogLines() { ZMVCodecSetLogFuncEx_VCodecWraper(nullptr); }
    CodecLogLines(const CodecLogLines&) = delete;
    CodecLogLines& operator=(const CodecLogLines&) = delete;

    int Count(const std::string& text) const {
        std::lock_guard<std::mutex> lock(Mutex());
        int n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Lines written from the given source file.
    int CountFrom(const std::string& file) const {
        std::lock_guard<std::mutex> lock(Mutex());
        int n = 0;
        for (const std::string& f : Files())
            n += f.find(file) != std::string::npos ? 1 : 0;
        return n;
    }
    std::string All() const {
        std::lock_guard<std::mutex> lock(Mutex());
        std::string all;
        for (const std::string& line : Lines())
            all += line + "\n";
        return all;
    }

private:
    static void Hook(const char* file, int, int, const char* text) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back(text);
        Files().push_back(file);
    }
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> v;
        return v;
    }
    static std::vector<std::string>& Files() {
        static std::vector<std::string> v;
        return v;
    }
};

inline tagBITMAPINFOHEADER Format(int width, int height, uint32_t fourcc = MakeFourCC('I', '4', '2', '0'),
                                  uint16_t bits = 12) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = width;
    f.biHeight = height;
    f.biPlanes = 1;
    f.biBitCount = bits;
    f.biCompression = fourcc;
    f.biSizeImage = uint32_t(uint64_t(width) * uint64_t(height) * bits / 8);
    return f;
}

inline Video_Encoder_Param EncoderParam(int mode, int frameRate, int bitRate, int quality = 80) {
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = mode;
    p.nFrameRate = frameRate;
    p.nVBRQuality = quality;
    p.nQuality = 100;
    p.nBitRate = bitRate;
    p.nKeyFrameInterval = 4 * frameRate;
    p.nEncoderProfile = 2;
    return p;
}

// Frame i of a moving sequence: a panning gradient with a bright box crossing it.
inline zmtest::I420Picture MovingPicture(uint32_t width, uint32_t height, uint32_t i) {
    zmtest::I420Picture p = zmtest::GradientPicture(width, height, 3 * i);
    const uint32_t box = height / 4;
    const uint32_t x0 = (5 * i) % (width - box);
    const uint32_t y0 = (2 * i) % (height - box);
    for (uint32_t y = y0; y < y0 + box; ++y)
        for (uint32_t x = x0; x < x0 + box; ++x)
            p.Y()[size_t(y) * width + x] = uint8_t(200 + ((x + y) & 31));
    return p;
}

// The same picture with its chroma planes swapped ("YV12" order).
inline std::vector<uint8_t> ToYV12(const zmtest::I420Picture& p) {
    std::vector<uint8_t> out(p.bytes.size());
    const size_t luma = size_t(p.width) * p.height;
    const size_t chroma = size_t(p.ChromaWidth()) * p.ChromaHeight();
    std::memcpy(out.data(), p.Y(), luma);
    std::memcpy(out.data() + luma, p.V(), chroma);
    std::memcpy(out.data() + luma + chroma, p.U(), chroma);
    return out;
}

// Interleaved chroma: U first for "NV12", V first for "NV21".
inline std::vector<uint8_t> ToSemiPlanar(const zmtest::I420Picture& p, bool uFirst) {
    std::vector<uint8_t> out(p.bytes.size());
    const size_t luma = size_t(p.width) * p.height;
    const size_t chroma = size_t(p.ChromaWidth()) * p.ChromaHeight();
    std::memcpy(out.data(), p.Y(), luma);
    for (size_t i = 0; i < chroma; ++i) {
        out[luma + 2 * i] = uFirst ? p.U()[i] : p.V()[i];
        out[luma + 2 * i + 1] = uFirst ? p.V()[i] : p.U()[i];
    }
    return out;
}

// A packed picture read back into a picture record ("YV12" swaps the chroma back).
inline zmtest::I420Picture FromPacked(const uint8_t* data, uint32_t width, uint32_t height, bool yv12 = false) {
    zmtest::I420Picture p = zmtest::MakeI420(width, height);
    const size_t luma = size_t(width) * height;
    const size_t chroma = size_t(p.ChromaWidth()) * p.ChromaHeight();
    std::memcpy(p.Y(), data, luma);
    std::memcpy(yv12 ? p.V() : p.U(), data + luma, chroma);
    std::memcpy(yv12 ? p.U() : p.V(), data + luma + chroma, chroma);
    return p;
}

// One encode call into a single output of the given capacity: the coded bytes (empty when none).
template <typename FrameEnc>
std::vector<uint8_t> EncodeOne(FrameEnc frameEnc, void* encoder, std::vector<uint8_t>& picture, bool key,
                               bool* keyOut = nullptr, int32_t* result = nullptr, size_t capacity = 1 << 21) {
    std::vector<uint8_t> out(capacity);
    Video_Code_Frame2 f{};
    f.pData = picture.data();
    f.nDataLen = uint32_t(picture.size());
    f.pOutBuf[0] = out.data();
    f.nOutDataLen[0] = int32_t(capacity);
    f.bKeyFrame = key ? 1 : 0;
    const int32_t r = frameEnc(encoder, &f);
    if (result) *result = r;
    if (keyOut) *keyOut = f.bKeyFrame != 0;
    out.resize(r && f.nOutDataLen[0] > 0 ? size_t(f.nOutDataLen[0]) : 0);
    return out;
}

// NAL unit types of an Annex B stream, in order.
inline std::vector<int> NalTypes(const std::vector<uint8_t>& s) {
    std::vector<int> types;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            types.push_back(s[i + 3] & 0x1F);
            i += 2;
        }
    }
    return types;
}

// The byte after the first NAL header of a type (the profile of an SPS or subset SPS); -1 if none.
inline int ProfileOf(const std::vector<uint8_t>& s, int nalType) {
    for (size_t i = 0; i + 4 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && (s[i + 3] & 0x1F) == nalType) return s[i + 4];
    }
    return -1;
}

}  // namespace codectest
