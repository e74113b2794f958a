#include "ZODudu/waudiofilter/EnergyFilter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "framecore/base/WTime.h"

namespace audio_filter {

namespace {

constexpr uint32_t kWindowMs = 100;   // a windowed level covers this much time
constexpr uint32_t kFreshMs = 500;    // GetEnergy() forgets a level older than this

uint64_t Sum8(const uint8_t* data, int count) {
    if (data == nullptr || count < 1) return 0;
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i) sum += data[i] & 0x7F;
    return sum;
}

uint64_t Sum16(const uint8_t* data, int count) {
    if (data == nullptr || count < 1) return 0;
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        int16_t s;
        std::memcpy(&s, data + 2 * i, 2);
        sum += static_cast<uint64_t>(s < 0 ? -int32_t(s) : int32_t(s));
    }
    return sum;
}

}  // namespace

// The two-channel forms step through the values in pairs; the sum is the same as reading them
// one at a time, and an odd count reads no value past it.
uint64_t SumEnergy1_8(const uint8_t* data, int count) { return Sum8(data, count); }
uint64_t SumEnergy1_16(const uint8_t* data, int count) { return Sum16(data, count); }
uint64_t SumEnergy2_8(const uint8_t* data, int count) { return Sum8(data, count); }
uint64_t SumEnergy2_16(const uint8_t* data, int count) { return Sum16(data, count); }

PFN_SumEnergy GetSumEnergyFunction(int channels, int bits) {
    if (channels == 1 && bits == 8) return &SumEnergy1_8;
    if (channels == 1 && bits == 16) return &SumEnergy1_16;
    if (channels == 2 && bits == 8) return &SumEnergy2_8;
    if (channels == 2 && bits == 16) return &SumEnergy2_16;
    return nullptr;
}

int AudioLevelOfSum(uint64_t sum, uint32_t samples) {
    if (samples == 0 || sum == 0) return 0;   // silence: the logarithm would be minus infinity
    const double x = double(sum) / double(samples) / 32768.0;
    const int db = static_cast<int>(20.0 * std::log10(x) + 96.0);
    const int level = (db * 100 - 2000) / 76;
    return level < 0 ? 0 : level > 100 ? 100 : level;
}

bool CEnergyFilter::Init() {
    m_dwLastTime = WBASELIB::timeGetTime();
    m_pfnSumEnergy = &SumEnergy1_16;
    return true;
}

void CEnergyFilter::Process(const uint8_t* data, uint32_t length) {
    if (m_pfnSumEnergy == nullptr) return;
    const uint32_t now = WBASELIB::timeGetTime();
    if (now - m_dwLastTime >= kWindowMs) {
        m_nEnergy = AudioLevelOfSum(m_nSumEnergy, static_cast<uint32_t>(m_nSampleCount));
        m_nSumEnergy = 0;
        m_nSampleCount = 0;
        m_dwLastTime = now;
    }
    if (data == nullptr) return;
    int samples = static_cast<int>(length / 2);
    if (samples > INT32_MAX - m_nSampleCount) samples = INT32_MAX - m_nSampleCount;   // a full window
    m_nSampleCount += samples;
    m_nSumEnergy += m_pfnSumEnergy(data, samples);
}

int CEnergyFilter::GetEnergy() const {
    return WBASELIB::timeGetTime() - m_dwLastTime <= kFreshMs ? m_nEnergy : 0;
}

int CEnergyFilter::GetEnergy(const uint8_t* data, uint32_t length) {
    if (m_pfnSumEnergy == nullptr) return 0;
    const uint32_t samples = data == nullptr ? 0 : length / 2;
    m_nEnergy = AudioLevelOfSum(samples ? m_pfnSumEnergy(data, static_cast<int>(samples)) : 0, samples);
    m_dwLastTime = WBASELIB::timeGetTime();
    return m_nEnergy;
}

void SwitchEnergyFilter(std::unique_ptr<CEnergyFilter>& meter, bool on) {
    if (on && !meter) {
        meter.reset(new (std::nothrow) CEnergyFilter());
        if (meter) meter->Init();
    } else if (!on) {
        meter.reset();
    }
}

}  // namespace audio_filter
