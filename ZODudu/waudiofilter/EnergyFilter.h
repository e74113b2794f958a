// The audio level meter. A level runs from 0 to 100 and comes from the mean absolute sample
// value: dB = 20 log10(mean / 32768) + 96 (truncated), level = (dB x 100 - 2000) / 76 clamped
// to 0..100, so 20 dB above the 16-bit floor is 0 and full scale is 100. It is what the audio
// packet header carries and what the mixer ranks the voices by.
//
// A meter belongs to one owner, which serialises its calls. Times come from
// WBASELIB::timeGetTime.
#pragma once

#include <cstdint>
#include <memory>

namespace audio_filter {

// Sums absolute sample values over `count` values of `data`.
typedef uint64_t (*PFN_SumEnergy)(const uint8_t* data, int count);

// 8-bit samples count as the byte with its top bit cleared; 16-bit samples as the absolute value
// of the signed little-endian sample. The two-channel forms read the same `count` values, two
// per step. Null data or a count below 1 sums to 0.
uint64_t SumEnergy1_8(const uint8_t* data, int count);
uint64_t SumEnergy1_16(const uint8_t* data, int count);
uint64_t SumEnergy2_8(const uint8_t* data, int count);
uint64_t SumEnergy2_16(const uint8_t* data, int count);

// The sum function for 1 or 2 channels of 8 or 16 bits; null for anything else.
PFN_SumEnergy GetSumEnergyFunction(int channels, int bits);

// The level of `samples` 16-bit samples whose absolute values sum to `sum`; 0 for no samples.
int AudioLevelOfSum(uint64_t sum, uint32_t samples);

class CEnergyFilter {
public:
    CEnergyFilter() = default;
    virtual ~CEnergyFilter() = default;

    // Starts the first window now; the meter reads 16-bit samples (stereo as one run).
    bool Init();
    // Adds a block of 16-bit PCM to the current window. When at least 100 ms passed since the
    // window started, the window's level is taken first and a new window starts now; so the first
    // call after Init may close an empty window (level 0). Does nothing before Init.
    void Process(const uint8_t* data, uint32_t length);
    // The last level when it was taken no more than 500 ms ago, else 0.
    int GetEnergy() const;
    // The level of this one block, which also becomes the last level, taken now. 0 without
    // touching the meter before Init.
    int GetEnergy(const uint8_t* data, uint32_t length);

private:
    PFN_SumEnergy m_pfnSumEnergy = nullptr;
    uint64_t m_nSumEnergy = 0;      // running sum of the current window
    int32_t m_nSampleCount = 0;     // samples in the current window
    int32_t m_nEnergy = 0;          // last level
    uint32_t m_dwLastTime = 0;      // when the last level was taken (the window's start)
};

// Creates and starts (on) or deletes (off) an owner's meter; no change when it is so already.
// A meter that cannot be made leaves none.
void SwitchEnergyFilter(std::unique_ptr<CEnergyFilter>& meter, bool on);

}  // namespace audio_filter
