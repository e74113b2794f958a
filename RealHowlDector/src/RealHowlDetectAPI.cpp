#include "RealHowlDector/src/RealHowlDetectAPI.h"

#include <cstring>
#include <new>

#include "RealHowlDector/src/HowlDector.h"
#include "RealHowlDector/src/HowlDectorHeap.h"
#include "RealHowlDector/src/RealHowlDector.h"

RealHowlDetectAPI::~RealHowlDetectAPI() { Close(); }

bool RealHowlDetectAPI::ShapeSupported(int sampleRate, int blockLength, int channels) {
    if (channels != 1 && channels != 2) return false;
    switch (sampleRate) {
        case 8000: return blockLength == 160;
        case 16000: return blockLength == 160 || blockLength == 320;
        case 48000: return blockLength == 480 || blockLength == 960;
        default: return false;
    }
}

void RealHowlDetectAPI::Open(int sampleRate, int blockLength, int channels, int mode) {
    Close();
    if (!ShapeSupported(sampleRate, blockLength, channels)) return;
    m_blockLength = blockLength;
    m_paired = (sampleRate == 48000 && blockLength == 480) || (sampleRate == 16000 && blockLength == 160);
    m_phase = 0;
    m_left = static_cast<short*>(HowlDectorHeap_malloc(1, sizeof(short) * kMaxBlock, 16));
    m_right = static_cast<short*>(HowlDectorHeap_malloc(1, sizeof(short) * kMaxBlock, 16));
    m_pending = static_cast<short*>(HowlDectorHeap_malloc(1, sizeof(short) * 2 * size_t(blockLength), 16));
    void* place = HowlDectorHeap_malloc(1, sizeof(RealHowlDector), alignof(RealHowlDector) > 16 ? alignof(RealHowlDector) : 16);
    if (!m_left || !m_right || !m_pending || !place) {
        Close();
        return;
    }
    m_analyser = new (place) RealHowlDector();
    if (!m_analyser->Open(sampleRate, blockLength, mode)) Close();
}

int RealHowlDetectAPI::ProcessMono(const short* samples, double& value) {
    value = 0;
    if (m_analyser == nullptr || samples == nullptr) return 0;
    const short* frame = samples;
    int count = m_blockLength;
    if (m_paired) {
        std::memcpy(m_pending + m_phase * m_blockLength, samples, sizeof(short) * size_t(m_blockLength));
        if (m_phase == 0) {
            m_phase = 1;
            return -1;
        }
        m_phase = 0;
        frame = m_pending;
        count = 2 * m_blockLength;
    }
    const int result = m_analyser->Process(frame, count, value);
    if (result == 0) value = 0;
    return result;
}

int RealHowlDetectAPI::ProcessStereo(const short* samples, double& value) {
    value = 0;
    if (m_analyser == nullptr || samples == nullptr) return 0;
    for (int i = 0; i < m_blockLength; ++i) {
        m_left[i] = samples[2 * i];
        m_right[i] = samples[2 * i + 1];
        m_work[i] = short(0.5 * m_left[i] + 0.5 * m_right[i]);
    }
    return ProcessMono(m_work, value);
}

void RealHowlDetectAPI::Close() {
    if (m_analyser != nullptr) {
        m_analyser->Close();
        m_analyser->~RealHowlDector();
        m_analyser = nullptr;
    }
    m_left = m_right = m_pending = nullptr;
    m_blockLength = 0;
    m_paired = 0;
    m_phase = 0;
}

// ---- C interface ----

namespace {
RealHowlDetectAPI g_api;
int g_open = 0;
int g_channels = 1;

struct ResetAtExit {
    ~ResetAtExit() {
        g_api.Close();
        HowlDectorHeap_Open();
    }
} g_resetAtExit;

constexpr double kClassLimits[] = {20000,  40000,  60000,  80000,  100000,  200000,  300000,
                                   400000, 500000, 600000, 700000, 800000,  900000,  1000000,
                                   1200000, 2000000, 3000000, 4000000, 5000000};
}  // namespace

RealHowlDetectAPI& RealHowlDetectInstance() { return g_api; }

extern "C" {

void OpenHowlDector(int sampleRate, int blockLength, int channels, int mode) {
    if (g_open) return;
    HowlDectorHeap_Open();
    g_open = 1;
    g_channels = channels;
    g_api.Open(sampleRate, blockLength, channels, mode);
}

void CloseHowlDector(void) {
    if (!g_open) return;
    g_channels = 1;
    g_api.Close();
    g_open = 0;
}

int HowlDectorLevelClass(double value) {
    int level = 1;
    for (double limit : kClassLimits) {
        if (value < limit) return level;
        ++level;
    }
    return level;
}

int RealHowlDectorProcess(const short* samples, int* level) {
    if (!g_open || samples == nullptr) return 0;
    double value = 0;
    const int result = g_channels == 1 ? g_api.ProcessMono(samples, value) : g_api.ProcessStereo(samples, value);
    int out = 0;
    if (value != 0) {
        const int cls = HowlDectorLevelClass(value);
        if (result == 1 && cls >= 6) out = cls;
    }
    if (level != nullptr) *level = out;
    return out != 0 ? 1 : 0;
}

int HowlDectorShapeSupported(int sampleRate, int blockLength, int channels) {
    return RealHowlDetectAPI::ShapeSupported(sampleRate, blockLength, channels) ? 1 : 0;
}

}  // extern "C"
