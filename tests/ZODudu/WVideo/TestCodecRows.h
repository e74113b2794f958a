// Plug-in rows for the codec loader and codec API suites: the compiled-in table plus "hardware"
// rows that this machine lacks, backed by software codecs, whose opens and frames fail on command.
// The loader reads them through RowSource(); every row counts its opens and closes.
#pragma once

#include <atomic>
#include <vector>

#include "ZODudu/WVideo/VideoCode/VideoCodecLoader.h"

namespace codecrows {

enum TestRow {
    kHwH264Enc,    // id 3, kind 8 (the VideoToolbox H.264 slot), hardware, backed by x264
    kHwH265Enc,    // id 9, kind 8 (the VideoToolbox H.265 slot), hardware, backed by x264
    kIntelH264Enc, // id 3, kind 3, hardware, backed by x264: no slot takes this kind
    kHwH264Dec,    // id 3, kind 32 (the native H.264 decoder slot), hardware, backed by FFmpeg
    kTestRowCount
};

struct RowControl {
    std::atomic<bool> failOpen{false};
    std::atomic<bool> failFrames{false};
    std::atomic<uint32_t> kind{0};     // what Info reports; 0 gives the row's own kind
    std::atomic<int> opens{0};         // successful opens
    std::atomic<int> openCalls{0};
    std::atomic<int> closes{0};
    std::atomic<uint32_t> lastFlags{0};     // dwFlags of the last encoder open
    std::atomic<int32_t> lastWidth{0};      // format width of the last open
    std::atomic<int32_t> lastBitRate{0};    // nBitRate of the last encoder open
    std::atomic<void*> lastContext{nullptr};  // context of the last decoder open
};

RowControl& Control(TestRow row);
// Clears every row's commands and counts.
void ResetControls();

// Rows of the compiled-in table, and a test row.
std::vector<VideoCodecDllEx> CompiledRows();
VideoCodecDllEx Row(TestRow row);

// The rows RowSource() hands out from now on; index `failIndex` (if not -1) fails to be fetched.
void SetTable(std::vector<VideoCodecDllEx> rows, int failIndex = -1);
WVideo::VCodecRowSource RowSource();
// How many times a loader asked RowSource() for its row count.
int CountCalls();

}  // namespace codecrows
