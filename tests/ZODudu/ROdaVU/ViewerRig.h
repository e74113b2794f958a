// What the viewer component's suites share: a factory that makes the module's components (the
// render manager makes its viewers through it), a data sink that records the frames it is handed
// on the viewer's thread (and can hold that thread or throw), a common data sink standing in for the media
// receiver, the shared picture with its I420 reference, and PNG output to the test artifacts.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ZODudu/ROdaVU/VncViewMP.h"
#include "tests/ZODudu/ROdaVU/ArtifactPng.h"
#include "tests/ZODudu/ROdaVU/HostRig.h"
#include "tests/support/VideoSignals.h"

namespace viewrig {

// The host rig's services; components are made by the module's entry with this factory.
class ViewFactory : public hosttest::HostFactory {
public:
    ViewFactory() : hosttest::HostFactory(&hosttest::Services()) {}
    HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** ppv) override {
        return WDllCreateComponent_DavEduzo(clsid, iid, outer, this, ppv);
    }
};
inline ViewFactory& Factory() {
    static ViewFactory* f = new ViewFactory;
    return *f;
}

// A viewer made through the module entry; released (stopped) when it goes.
struct MadeViewer {
    MadeViewer() {
        EXPECT_EQ(WDllCreateComponent_DavEduzo(CLSID_VncViewMP, IID_IVncViewMP, nullptr, &Factory(),
                                               reinterpret_cast<void**>(&api)),
                  S_OK);
        impl = dynamic_cast<vncview::CVncViewMP*>(api);
    }
    ~MadeViewer() {
        if (api) api->Release();
    }
    MadeViewer(const MadeViewer&) = delete;
    MadeViewer& operator=(const MadeViewer&) = delete;
    IVncViewMP* api = nullptr;
    vncview::CVncViewMP* impl = nullptr;
};

// Frames and coded video the viewer hands over, on its thread. Hold() makes the next OnVncFrame
// wait until Release().
class FrameSink : public IVNCDataSink {
public:
    void OnVncFrame(uint32_t w, uint32_t h, uint32_t bytes, unsigned char* data) override {
        std::unique_lock<std::mutex> g(m_lock);
        if (m_fail) {
            m_fail = false;
            m_failed++;
            throw std::bad_alloc();
        }
        m_frames++;
        m_w = w;
        m_h = h;
        m_last.assign(data, data + bytes);
        m_inFrame = true;
        m_cv.notify_all();
        m_cv.wait(g, [&] { return !m_hold; });
        m_inFrame = false;
    }
    void OnVncVideoData(unsigned char* data, uint32_t length, uint32_t, uint32_t, uint32_t, uint32_t,
                        bool key) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_video.emplace_back(data, data + length);
        m_keys.push_back(key);
    }
    void OnVncImageRect(unsigned char*, uint32_t) override {}

    int Frames() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_frames;
    }
    // The last frame as an I420 picture.
    zmtest::I420Picture Last() {
        std::lock_guard<std::mutex> g(m_lock);
        zmtest::I420Picture p;
        p.width = m_w;
        p.height = m_h;
        p.bytes = m_last;
        return p;
    }
    std::vector<std::vector<uint8_t>> Video() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_video;
    }
    std::vector<bool> Keys() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_keys;
    }
    void Hold() {
        std::lock_guard<std::mutex> g(m_lock);
        m_hold = true;
    }
    // Waits until the viewer's thread is inside OnVncFrame (held).
    bool WaitInFrame() {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::seconds(30), [&] { return m_inFrame; });
    }
    void Release() {
        std::lock_guard<std::mutex> g(m_lock);
        m_hold = false;
        m_cv.notify_all();
    }
    // The next OnVncFrame throws std::bad_alloc, as a window or decoder out of memory would.
    void FailNext() {
        std::lock_guard<std::mutex> g(m_lock);
        m_fail = true;
    }
    int Failed() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_failed;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_frames = 0;
    uint32_t m_w = 0, m_h = 0;
    std::vector<uint8_t> m_last;
    std::vector<std::vector<uint8_t>> m_video;
    std::vector<bool> m_keys;
    bool m_hold = false;
    bool m_inFrame = false;
    bool m_fail = false;
    int m_failed = 0;
};

// The shared picture: a smooth I420 gradient and the same picture as the host's image source
// wants it (blue, green, red, unused; BT.601 limited range).
inline constexpr int kShareW = 320;
inline constexpr int kShareH = 240;
inline const zmtest::I420Picture& SharedI420() {
    static const zmtest::I420Picture p = zmtest::GradientPicture(kShareW, kShareH, 0);
    return p;
}
inline std::vector<uint8_t> ToBgrx(const zmtest::I420Picture& p) {
    std::vector<uint8_t> out(size_t(p.width) * p.height * 4);
    const auto clamp = [](double v) { return uint8_t(std::min(255.0, std::max(0.0, v + 0.5))); };
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++) {
            const double Y = 1.164 * (p.Y()[y * p.width + x] - 16);
            const double U = p.U()[(y / 2) * p.ChromaWidth() + x / 2] - 128.0;
            const double V = p.V()[(y / 2) * p.ChromaWidth() + x / 2] - 128.0;
            uint8_t* px = &out[(size_t(y) * p.width + x) * 4];
            px[2] = clamp(Y + 1.596 * V);
            px[1] = clamp(Y - 0.391 * U - 0.813 * V);
            px[0] = clamp(Y + 2.018 * U);
            px[3] = 0;
        }
    return out;
}
inline void* SharedImageSource(int32_t* w, int32_t* h, int32_t* stride) {
    static std::vector<uint8_t> pixels = ToBgrx(SharedI420());
    *w = kShareW;
    *h = kShareH;
    *stride = kShareW;
    return pixels.data();
}

// Writes an I420 picture as a PNG file to the suite's artifact folder.
inline void WritePng(const zmtest::I420Picture& p, const std::string& name) {
    if (p.width == 0 || p.height == 0 || p.bytes.size() < size_t(p.width) * p.height * 3 / 2) return;
    std::vector<uint8_t> rgb(size_t(p.width) * p.height * 3);
    std::vector<uint8_t> bgrx = ToBgrx(p);
    for (size_t i = 0; i < size_t(p.width) * p.height; i++) {
        rgb[i * 3] = bgrx[i * 4 + 2];
        rgb[i * 3 + 1] = bgrx[i * 4 + 1];
        rgb[i * 3 + 2] = bgrx[i * 4];
    }
    WriteArtifactPng(name, p.width, p.height, false, rgb.data());
}

inline const _GUID kShare = {0x5A5A0002, 0x4321, 0x8765, {8, 7, 6, 5, 4, 3, 2, 1}};

inline VNCHostConfig SharedScreenConfig() {
    VNCHostConfig c;
    c.nShareMode = kVncShareRect;
    c.rcShare = {0, 0, kShareW, kShareH};
    c.imageSource = &SharedImageSource;
    return c;
}

}  // namespace viewrig
