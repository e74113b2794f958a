// Framing throughput of the screen-share path: WriteData of one RFB block on the sending
// processor, whose transport hands every packet at once to a receiving processor that
// reassembles the block for its reader; once with a transport that takes everything and once
// with one that refuses every third packet (those wait in the send queue until SendData). The
// yardstick is one memcpy of the same bytes in the same run: the framing copies each byte at
// least once (into the send buffer, or into the queue) and gathers multi-packet blocks once more.
// Blocks of 20 KB (one packet), 200 KB and 2 MB; every benchmark repeated, the repetitions of
// both sides interleaved in random order; MB/s and the ratios of the best and of the median runs
// are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "bench/common/BenchCommon.h"
#include "tests/ZODudu/ROdaVU/FramingLoopback.h"

namespace {

constexpr int kRepetitions = 7;
const int kSizes[] = {20 * 1024, 200 * 1024, 2 * 1024 * 1024};

// Touches the last byte of every block, so the delivery is not optimised away.
class Reader : public vnctest::CountingReader {
public:
    HRESULT OnData(const uint8_t* data, uint32_t length) override {
        benchmark::DoNotOptimize(data[length - 1]);
        return CountingReader::OnData(data, length);
    }
};

void BM_Framing(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> block(size);
    for (uint32_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 7);
    vnctest::NullAllocator alloc;
    Reader reader;
    vnctest::LoopWriter loop, unused;
    vncmp::CVncMPMsgProcessor sender, receiver;
    receiver.Init(&alloc, &reader, &unused, 0x400000, false);
    sender.Init(&alloc, &reader, &loop, 2048, false);
    loop.to = &receiver;
    loop.refuseEveryThird = state.range(1) != 0;
    for (auto _ : state) {
        sender.WriteData(block.data(), size);
        while (sender.GetBufferSize() > 0) sender.SendData();
    }
    if (reader.bytes != uint64_t(size) * state.iterations()) state.SkipWithError("blocks lost");
    state.SetBytesProcessed(int64_t(size) * state.iterations());
}

void BM_Memcpy(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> from(size, 1), to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(size) * state.iterations());
}

BENCHMARK(BM_Framing)
    ->ArgsProduct({{kSizes[0], kSizes[1], kSizes[2]}, {0, 1}})
    ->Repetitions(kRepetitions)
    ->UseRealTime();
BENCHMARK(BM_Memcpy)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Repetitions(kRepetitions)->UseRealTime();

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;  // ns per block, every repetition
    if (!zmbench::RunBenchmarks(argc, argv, reporter, /*interleave=*/true)) return 1;
    std::printf("\n");
    auto mbps = [](double ns, int size) { return size / (ns * 1e-9) / 1e6; };
    for (int size : kSizes) {
        const auto& copy = reporter.times["BM_Memcpy/" + std::to_string(size)];
        if (copy.empty()) continue;
        for (int refuse : {0, 1}) {
            const auto& ours = reporter.times["BM_Framing/" + std::to_string(size) + "/" + std::to_string(refuse)];
            if (ours.empty()) continue;
            const std::string what = std::to_string(size / 1024) + " KB blocks" +
                                     (refuse ? ", every third packet refused" : ", transport takes all");
            zmbench::PrintRatioLine((what + " MB/s (best)").c_str(), "framing", mbps(Min(ours), size), "memcpy",
                                    mbps(Min(copy), size), "framing/memcpy", 0);
            zmbench::PrintRatioLine((what + " MB/s (median)").c_str(), "framing",
                                    mbps(zmbench::Percentile(ours, 0.5), size), "memcpy",
                                    mbps(zmbench::Percentile(copy, 0.5), size), "framing/memcpy", 0);
        }
    }
    return 0;
}
