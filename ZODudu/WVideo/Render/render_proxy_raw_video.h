// The raw-video render proxy: shows uncompressed pictures (the local camera preview) as they are
// written, on the writer's thread. Planar YUV pictures only (what the overlay-text writer takes);
// the first picture and every new picture format is announced to the owner (event 4097 with the
// render id). A picture can be saved as a BMP once drawn (SavePicture).
//
// Its picture queue (two slots) belongs to the render-thread contract: DoProcess waits for a queued
// picture up to the picture wait (300 ms; tests shorten it) and, as nothing queues pictures in this
// system, reports consumed 0 and its process interval as the next delay.
//
// Locks: those of RenderProxyBase, plus the picture queue's own mutex, taken alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/WVideo/Render/render_proxy_base.h"

namespace wvideo {

class RenderProxyRawVideo : public RenderProxyBase {
public:
    RenderProxyRawVideo(uint32_t renderId, void* window, const WBASE_NOTIFY& notify, uint32_t streamId);
    // Destroy.
    ~RenderProxyRawVideo() override;

    // The picture queue runs.
    void Open() override;
    // Stops the queue, releases the renderer and frees the text copy.
    void Destroy() override;
    void WriteFitAllType(VideoFrame* frame) override;
    // Saves the next drawn picture at path; false ("SavePicture, Invalid args") for a null path,
    // one of 256 characters or more, or one without an 8-bit form.
    bool SavePicture(const wchar_t* path) override;
    int32_t Pause(bool pause) override;
    bool IsPaused() override { return m_bPaused; }
    void GetState(VideoRender_State* state) override;
    bool ReadLastFrame(unsigned char*, unsigned int*) override { return false; }
    int32_t ReadLastFrame2(unsigned char*, unsigned int, unsigned int*, tagBITMAPINFOHEADER*) override {
        return int32_t(0x80004001);
    }
    void DoDrawLastFrame() override {}
    void SetSyncTime(IPlaySyncTime*) override {}
    void SetReversedDataCallback(IReversedDataCb*) override {}
    void SetCommonDataSink(ICommonDataSink*) override {}
    int32_t StartRecvStats() override { return int32_t(0x80004005); }
    int32_t StopRecvStats() override { return int32_t(0x80004005); }
    int32_t GetRecvStats(unsigned int*, unsigned int*, unsigned int*, unsigned int*) override {
        return int32_t(0x80004005);
    }
    int32_t StartP2pRttStats(unsigned int, unsigned int) override { return int32_t(0x80004005); }
    int32_t StopP2pRttStats() override { return int32_t(0x80004005); }
    int32_t StartCartonStats() override { return int32_t(0x80004005); }
    int32_t StopCartonStats() override { return int32_t(0x80004005); }
    int32_t GetCartonStats(const char*, void*) override { return int32_t(0x80004005); }
    // Stops the picture queue and drops what it holds.
    void PreDestory() override;
    void DoProcess(unsigned int now, unsigned int* consumed, unsigned int* next) override;

    // Bits per pixel of a FourCC: 24, 16 or 32 for the packed RGB and YUV codes, else 12.
    static int GetImgBitcount(uint32_t fourcc);

    // For tests and diagnostics.
    void SetPictureWaitMs(uint32_t ms) { m_pictureWaitMs = ms; }
    uint32_t StreamId() const { return m_streamId; }
    tagBITMAPINFOHEADER CurrentFormat();
    uint32_t DrawnPictures();

private:
    struct Picture {
        std::vector<uint8_t> bytes;
    };
    void DoDraw(unsigned char* data, unsigned int length);
    void VideoRawAndDrawLog(uint32_t now);
    bool WaitPicture(Picture* out);

    uint32_t m_streamId;
    tagBITMAPINFOHEADER m_format{};
    bool m_bFormatChanged = false;
    bool m_bSaveRequest = false;
    std::string m_savePath;
    unsigned char* m_textCopy = nullptr;
    uint32_t m_textCopySize = 0;
    uint32_t m_drawnSinceLog = 0;
    uint32_t m_logWindowStart = 0;
    bool m_logWindowStarted = false;
    uint32_t m_drawnTotal = 0;
    uint32_t m_rawFrameRate = 0;
    uint32_t m_rateWindowStart = 0;
    uint32_t m_rateFrames = 0;
    std::atomic<bool> m_bPaused{false};
    std::atomic<uint32_t> m_pictureWaitMs{300};

    // The picture queue.
    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<Picture> m_queue;  // at most two
    bool m_queueStopped = true;
};

}  // namespace wvideo
