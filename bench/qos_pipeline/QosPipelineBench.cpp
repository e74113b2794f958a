// Video through the whole QoS path beside ISA-L alone on the same FEC groups, in the same run.
//
// Pipeline: video samples of 5 to 40 KB (about 2 Mbit/s at 11 frames a second) go through a
// sending QoS client fixed at k 8, r 2, an in-memory link that loses the first two source packets
// of every group, and a receiving QoS client, whose FEC decoder restores them and whose frame
// unpacker gives back the samples. Printed as MB/s of sample bytes delivered.
// ISA-L: the same sample bytes cut into groups of 8 packets of 1000 bytes; per group 2 repair
// packets encoded (ec_encode_data) and the first two sources restored from the rest
// (gf_invert_matrix, ec_init_tables, ec_encode_data). Printed as MB/s of sample bytes.
//
// Before timing, the pipeline's delivered samples are compared with those sent. Five
// repetitions, interleaved; prints best and median ratios pipeline / ISA-L.
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/avqostransfer/AVQosClientR.h"
#include "ZODudu/avqostransfer/AVQosClientS.h"
#include "bench/common/BenchCommon.h"

namespace {

using namespace avqos_transfer;
using Bytes = std::vector<uint8_t>;

constexpr int kK = 8;
constexpr int kR = 2;
constexpr int kPacket = 1000;
constexpr int kSamples = 44;  // four seconds at 11 frames a second

// A video sample: a key-frame header (so that the unpacker starts at once), a slice, filler.
Bytes MakeSample(uint32_t id, size_t length, std::mt19937& rng) {
    VideoFrameHeaderV1 h;
    h.SetCodecId(3);
    h.SetKeyFrame(true);
    h.SetMarker(true);
    h.SetWidthDiv8(160);
    h.SetHeightDiv8(90);
    h.SetTimeStamp(id);
    Bytes out(8);
    h.Write(out.data());
    const uint8_t slice[] = {0, 0, 1, 0x65, 0x88, 0x84};
    out.insert(out.end(), slice, slice + sizeof slice);
    while (out.size() < length) out.push_back(uint8_t(rng()));
    return out;
}

const std::vector<Bytes>& Samples() {
    static const std::vector<Bytes> samples = [] {
        std::mt19937 rng(7);
        std::vector<Bytes> s;
        for (int i = 0; i < kSamples; ++i) s.push_back(MakeSample(uint32_t(i + 1), 5000 + rng() % 35001, rng));
        return s;
    }();
    return samples;
}

size_t SampleBytes() {
    size_t n = 0;
    for (const Bytes& s : Samples()) n += s.size();
    return n;
}

// Sender -> link -> receiver, all on the calling thread.
class Pipeline : public IAVQosMsgCallback, public IAVQosStateCallback, public IAVQosSampleCallback {
public:
    Pipeline() : m_sender(kQosVideo, "c", "s"), m_receiver(kQosVideo, "c", "s", this, false) {
        m_sender.SetNackParam(false);
        m_receiver.SetNackParam(false);
        m_sender.SetCallback(this, this);
        m_receiver.SetCallback(this, this);
        // One sample sets the packet length; then the group shape is fixed.
        const Bytes& first = Samples()[0];
        m_sender.WriteVideoSample(first.data(), uint32_t(first.size()), true);
        m_sender.SetFEC(false, kK, kR);
        delivered.clear();
    }
    bool Shape() {
        int k = 0, r = 0;
        m_sender.GetFecParam(&k, &r);
        return k == kK && r == kR;
    }
    void Run() {
        for (const Bytes& s : Samples()) m_sender.WriteVideoSample(s.data(), uint32_t(s.size()), true);
    }

    // The link: data units lose sources 0 and 1 of every group; QoS messages are dropped.
    void OnDataUnit(uint8_t, const uint8_t* d, uint32_t n, const char*, const char*) override {
        if (n < 6) return;
        const FECFRAME f = ReadFecFrame(d + 4);
        if (WFECFrame_GetSubSeqnum(f) < kR) return;
        m_receiver.WriteDataUnit(d, n);
    }
    void OnQosData(const uint8_t*, uint32_t, const char*, const char*) override {}
    void OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*,
                     uint8_t) override {}
    void OnQosState(const AVQosState&, const char*, const char*) override {}
    void OnVideoWndSize(uint16_t, uint16_t, const char*, const char*) override {}
    int GetVideoEncBitrate(uint32_t* bitRate, uint32_t* frameRate) override {
        *bitRate = 2000000;
        *frameRate = 11;
        return 0;
    }
    void OnTransportFeedback(const uint8_t*, uint32_t, const char*, const char*) override {}
    void OnKeyframeRequest(const uint8_t*, uint32_t, const char*, const char*) override {}
    void OnSvcDecodeAbility(bool) override {}
    void OnAudioSample(const uint8_t*, uint32_t, const char*, const char*) override {}
    void OnVideoSample(const uint8_t* d, uint32_t n, const char*, const char*) override {
        if (keep) delivered.emplace_back(d, d + n);
        bytes += n;
    }

    std::vector<Bytes> delivered;
    bool keep = true;
    uint64_t bytes = 0;

private:
    CAVQosClientS m_sender;
    CAVQosClientR m_receiver;
};

// ISA-L alone on the same bytes: groups of kK packets of kPacket bytes.
struct IsalGroups {
    std::vector<Bytes> packets;  // every packet of every group, zero-padded
    Bytes encodeMatrix, encodeTables;
    std::vector<Bytes> repair, restored;

    IsalGroups() : encodeMatrix(size_t(kK + kR) * kK), encodeTables(size_t(32) * kK * kR) {
        Bytes all;
        for (const Bytes& s : Samples()) all.insert(all.end(), s.begin(), s.end());
        all.resize((all.size() + kK * kPacket - 1) / (kK * kPacket) * (kK * kPacket), 0);
        for (size_t i = 0; i < all.size(); i += kPacket) packets.emplace_back(all.begin() + i, all.begin() + i + kPacket);
        gf_gen_cauchy1_matrix(encodeMatrix.data(), kK + kR, kK);
        ec_init_tables(kK, kR, encodeMatrix.data() + kK * kK, encodeTables.data());
        repair.assign(kR, Bytes(kPacket));
        restored.assign(kR, Bytes(kPacket));
    }
    // Encodes every group, then restores its first kR sources; true when they match.
    bool Run() {
        bool ok = true;
        Bytes held(size_t(kK) * kK), inverse(size_t(kK) * kK), tables(size_t(32) * kK * kR);
        for (size_t g = 0; g < packets.size(); g += kK) {
            uint8_t* src[kK];
            for (int i = 0; i < kK; ++i) src[i] = packets[g + i].data();
            uint8_t* rep[kR];
            for (int i = 0; i < kR; ++i) rep[i] = repair[i].data();
            ec_encode_data(kPacket, kK, kR, encodeTables.data(), src, rep);
            // Received: the repair packets in place of the first kR sources.
            uint8_t* rx[kK];
            int rows[kK];
            for (int i = 0; i < kK; ++i) {
                rows[i] = i < kR ? kK + i : i;
                rx[i] = i < kR ? rep[i] : src[i];
                std::memcpy(&held[size_t(i) * kK], &encodeMatrix[size_t(rows[i]) * kK], kK);
            }
            if (gf_invert_matrix(held.data(), inverse.data(), kK) != 0) return false;
            ec_init_tables(kK, kR, inverse.data(), tables.data());
            uint8_t* out[kR];
            for (int i = 0; i < kR; ++i) out[i] = restored[i].data();
            ec_encode_data(kPacket, kK, kR, tables.data(), rx, out);
            for (int i = 0; i < kR; ++i) ok = ok && std::memcmp(out[i], src[i], kPacket) == 0;
        }
        return ok;
    }
};

void BM_Pipeline(benchmark::State& state) {
    Pipeline p;
    p.keep = false;
    for (auto _ : state) p.Run();
    benchmark::DoNotOptimize(p.bytes);
}

void BM_Isal(benchmark::State& state) {
    IsalGroups g;
    bool ok = true;
    for (auto _ : state) ok = g.Run() && ok;
    if (!ok) state.SkipWithError("ISA-L restored other bytes");
}

BENCHMARK(BM_Pipeline)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Isal)->Repetitions(5)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // A sending client saves its FEC parameters when destroyed: not into the user's documents.
    char folder[] = "/tmp/qos_pipeline_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    setenv("ZM_DOCUMENTS_DIR", folder, 1);
    {
        Pipeline p;
        if (!p.Shape()) {
            std::fprintf(stderr, "the sending client did not take k %d, r %d\n", kK, kR);
            return 1;
        }
        p.Run();
        p.Run();  // the last group of the first run is completed by the second
        const auto& sent = Samples();
        if (p.delivered.size() < sent.size() ||
            !std::equal(sent.begin(), sent.end(), p.delivered.begin())) {
            std::fprintf(stderr, "the pipeline delivered %zu samples, not the %zu sent\n", p.delivered.size(),
                         sent.size());
            return 1;
        }
        IsalGroups g;
        if (!g.Run()) {
            std::fprintf(stderr, "ISA-L restored other bytes\n");
            return 1;
        }
    }
    std::printf("Pipeline delivers every sample of %zu bytes; %d samples, k %d, r %d, two sources lost per group\n",
                SampleBytes(), kSamples, kK, kR);
    zmbench::RepetitionReporter reporter;
    const bool ran = zmbench::RunBenchmarks(argc, argv, reporter, true);
    std::filesystem::remove_all(folder);
    if (!ran) return 1;
    auto mbps = [](std::vector<double> us) {
        for (double& t : us) t = double(SampleBytes()) / t;  // bytes per us = MB/s
        return us;
    };
    const auto& a = reporter.times["BM_Pipeline"];
    const auto& b = reporter.times["BM_Isal"];
    if (a.empty() || b.empty()) return 0;
    const auto pa = mbps(a), pb = mbps(b);
    std::printf("\n");
    zmbench::PrintRatioLine("video k 8 r 2, MB/s of samples, best", "pipeline", *std::max_element(pa.begin(), pa.end()),
                            "ISA-L", *std::max_element(pb.begin(), pb.end()), "pipeline/ISA-L", 1);
    zmbench::PrintRatioLine("video k 8 r 2, MB/s of samples, median", "pipeline", zmbench::Percentile(pa, 0.5),
                            "ISA-L", zmbench::Percentile(pb, 0.5), "pipeline/ISA-L", 1);
    return 0;
}
