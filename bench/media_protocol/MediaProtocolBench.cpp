// Media protocol throughput: an AV data unit of 1,100 bytes written as a TLV message by the
// media protocol writer (its packet reused, the unit copied once into the message) and parsed in
// place on arrival, next to a plain memcpy of the same bytes, the floor of any framing that
// copies the unit once. Prints units per second of both and their ratio (best and median of the
// repetitions; above 1 would mean faster than the copy, which framing cannot be).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ZODudu/avqostransfer/TlvPacket.h"
#include "ZODudu/wmultiavmp/MediaProtocolWriter.h"
#include "ZODudu/wmultiavmp/SSProtocol.h"
#include "bench/common/BenchCommon.h"
#include "tests/support/StandaloneSessionManager.h"

namespace {

constexpr uint32_t kUnit = 1100;

// The receiving end: each message sent is parsed in place, as a media session reads it.
class ParsingReceiver : public zmtest::StandaloneSessionManager {
public:
    HRESULT Send(uint16_t, unsigned char* data, uint32_t length) override {
        const uint8_t* unit = nullptr;
        uint32_t unitLength = 0;
        if (!m_packet.Parse(data, length) || !wmultiavmp::SSProtocol::GetAVData(m_packet, unit, unitLength) ||
            unitLength != kUnit)
            return E_FAIL;
        benchmark::DoNotOptimize(unit);
        return S_OK;
    }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }

private:
    avqos_transfer::CTlvPacket m_packet;
};

void BM_TlvWriteParse(benchmark::State& state) {
    std::vector<uint8_t> unit(kUnit, 0x5A);
    ParsingReceiver receiver;
    wmultiavmp::CMediaProtocolWriter writer;
    writer.SetSessionManager(&receiver);
    for (auto _ : state) {
        if (!writer.WriteAVDataNC(unit.data(), kUnit, 1)) {
            state.SkipWithError("write or parse failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kUnit);
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> unit(kUnit, 0x5A);
    std::vector<uint8_t> copy(kUnit + 11);
    for (auto _ : state) {
        std::memcpy(copy.data() + 11, unit.data(), kUnit);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kUnit);
}

BENCHMARK(BM_TlvWriteParse)->Repetitions(5);
BENCHMARK(BM_Memcpy)->Repetitions(5);

// Keeps units per second of every repetition by function name.
class RepetitionReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.GetAdjustedRealTime() <= 0) continue;
            rates[r.run_name.function_name].push_back(1e9 / r.GetAdjustedRealTime());
        }
    }
    std::map<std::string, std::vector<double>> rates;
};

}  // namespace

int main(int argc, char** argv) {
    RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;
    auto& ours = reporter.rates["BM_TlvWriteParse"];
    auto& copy = reporter.rates["BM_Memcpy"];
    if (ours.empty() || copy.empty()) return 0;
    std::printf("\n%u-byte AV units per second (%zu repetitions)\n", kUnit, ours.size());
    zmbench::PrintRatioLine("  best", "TLV write+parse", *std::max_element(ours.begin(), ours.end()), "memcpy",
                            *std::max_element(copy.begin(), copy.end()), "TLV/memcpy", 0);
    zmbench::PrintRatioLine("  median", "TLV write+parse", zmbench::Percentile(ours, 0.5), "memcpy",
                            zmbench::Percentile(copy, 0.5), "TLV/memcpy", 0);
    return 0;
}
