// The Reed-Solomon erasure codec beside Intel ISA-L on the same shards, in the same run: k
// source packets of L = 1000 bytes, r = k / 2 repair packets (at least 1), k in {4, 8, 11, 16}.
//
// Encode: all r repair packets of a group; ours through wfec_encode one packet at a time, ISA-L
// through ec_encode_data with its tables made beforehand from our encoding rows (both sides
// then hold a ready code), each with the best kernel the processor has. Printed as MB/s of
// source bytes per repair packet. Then the same with both sides held to AVX2 (ours through
// the AVX2 dot product wfec_encode would run, ISA-L through ec_encode_data_avx2), as on a
// processor without GFNI; skipped where AVX2 is missing.
// Decode: a group whose first r sources are lost, restored from the other sources and the r
// repair packets; ours through wfec_decode, ISA-L through its usual path (decoding matrix from
// the same rows, gf_invert_matrix, ec_init_tables, ec_encode_data). Both sides rebuild the
// received set each iteration (wfec_decode writes into it). Printed as us per group.
//
// The decode's two parts apart, as ISA-L's matrix set-up weighs most in its decode: the set-up
// (ours: the rows of the packets held, inverted; ISA-L: the same rows through gf_invert_matrix,
// then ec_init_tables for the rows of the lost sources) and the data pass with a ready set-up
// (ours: the dot products wfec_decode runs for the lost sources; ISA-L: ec_encode_data).
//
// Before timing, each shape's repair bytes and restored sources are compared between the two.
// Nine repetitions of every benchmark, all interleaved in random order, so that a machine whose
// load drifts weighs on both sides alike; prints min and median ratios ours / ISA-L (above 1 =
// ours faster).
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/avqostransfer/WFecCodec.h"
#include "ZODudu/avqostransfer/WFecGf.h"
#include "bench/common/BenchCommon.h"

namespace {

using avqos_transfer::wfec_code;
using Bytes = std::vector<uint8_t>;

constexpr int kRepetitions = 9;
constexpr int kLength = 1000;
constexpr int kGroups = 100;  // groups per iteration
const int kShapes[] = {4, 8, 11, 16};

int RepairCount(int k) { return std::max(1, k / 2); }

struct Shards {
    int k, r;
    wfec_code* code;
    std::vector<Bytes> sources, ours, isal;
    std::vector<uint8_t*> srcPtrs, isalPtrs;
    Bytes isalTables;

    explicit Shards(int k_) : k(k_), r(RepairCount(k_)), code(avqos_transfer::wfec_new(k_, k_ + RepairCount(k_))) {
        std::mt19937 rng{uint32_t(k_)};
        sources.assign(k, Bytes(kLength));
        for (Bytes& s : sources)
            for (uint8_t& b : s) b = uint8_t(rng());
        ours.assign(r, Bytes(kLength));
        isal.assign(r, Bytes(kLength));
        for (Bytes& s : sources) srcPtrs.push_back(s.data());
        for (Bytes& s : isal) isalPtrs.push_back(s.data());
        isalTables.resize(size_t(32) * k * r);
        ec_init_tables(k, r, code->enc_matrix + k * k, isalTables.data());
    }
    ~Shards() { avqos_transfer::wfec_free(code); }

    void EncodeOurs() {
        for (int i = 0; i < r; ++i) avqos_transfer::wfec_encode(code, srcPtrs.data(), ours[i].data(), k + i, kLength);
    }
    void EncodeIsal() { ec_encode_data(kLength, k, r, isalTables.data(), srcPtrs.data(), isalPtrs.data()); }
    // Both sides held to AVX2 byte shuffles: what a processor without GFNI runs. Ours is what
    // wfec_encode does per repair packet, with the kernel named.
    void EncodeOursAvx2() {
        for (int i = 0; i < r; ++i) {
            avqos_transfer::wfec_gf::DotProductWith(avqos_transfer::wfec_gf::Kernel::Avx2, ours[i].data(), srcPtrs.data(),
                                                    code->enc_matrix + (k + i) * k, k, kLength);
        }
    }
    void EncodeIsalAvx2() { ec_encode_data_avx2(kLength, k, r, isalTables.data(), srcPtrs.data(), isalPtrs.data()); }
};

// The received set of a group whose first r sources were lost: the repair packets in their
// places, then the other sources.
struct Received {
    std::vector<Bytes> bufs;
    std::vector<uint8_t*> ptrs;
    std::vector<int> indices;

    void Fill(const Shards& s) {
        bufs.resize(s.k);
        ptrs.resize(s.k);
        indices.resize(s.k);
        for (int i = 0; i < s.k; ++i) {
            const bool lost = i < s.r;
            bufs[i] = lost ? s.ours[i] : s.sources[i];
            indices[i] = lost ? s.k + i : i;
            ptrs[i] = bufs[i].data();
        }
    }
    void Refill(const Shards& s) {  // the same bytes again, without allocating
        for (int i = 0; i < s.k; ++i) {
            const bool lost = i < s.r;
            std::memcpy(bufs[i].data(), lost ? s.ours[i].data() : s.sources[i].data(), kLength);
            indices[i] = lost ? s.k + i : i;
            ptrs[i] = bufs[i].data();
        }
    }
};

bool DecodeOurs(const Shards& s, Received& rx) {
    rx.Refill(s);
    return avqos_transfer::wfec_decode(s.code, rx.ptrs.data(), rx.indices.data(), kLength) == 0;
}

// ISA-L's decode of the same set: the rows of the packets held, inverted, the rows of the lost
// sources turned into tables, and the lost sources computed from the packets held.
bool DecodeIsal(const Shards& s, Received& rx, std::vector<Bytes>& out) {
    rx.Refill(s);
    const int k = s.k;
    Bytes held(size_t(k) * k), inverse(size_t(k) * k), rows(size_t(k) * s.r), tables(size_t(32) * k * s.r);
    for (int i = 0; i < k; ++i) std::memcpy(&held[size_t(i) * k], s.code->enc_matrix + rx.indices[i] * k, k);
    if (gf_invert_matrix(held.data(), inverse.data(), k) != 0) return false;
    for (int i = 0; i < s.r; ++i) std::memcpy(&rows[size_t(i) * k], &inverse[size_t(i) * k], k);
    ec_init_tables(k, s.r, rows.data(), tables.data());
    std::vector<uint8_t*> outPtrs;
    for (Bytes& o : out) outPtrs.push_back(o.data());
    ec_encode_data(kLength, k, s.r, tables.data(), rx.ptrs.data(), outPtrs.data());
    return true;
}

// The decode in its two parts. Set-up: from the indices held, what the data pass needs; ours the
// inverted matrix of the rows held, ISA-L's also the tables of the lost sources' rows.
struct DecodeParts {
    Bytes matrix, inverse, rows, tables;
    std::vector<uint8_t*> outPtrs;
    std::vector<Bytes> out;

    explicit DecodeParts(int k, int r)
        : matrix(size_t(k) * k), inverse(size_t(k) * k), rows(size_t(k) * r), tables(size_t(32) * k * r), out(r, Bytes(kLength)) {
        for (Bytes& o : out) outPtrs.push_back(o.data());
    }
    bool SetupOurs(const Shards& s, const Received& rx) {
        const int k = s.k;
        std::fill(matrix.begin(), matrix.end(), 0);
        for (int i = 0; i < k; ++i) {
            if (rx.indices[i] < k)
                matrix[size_t(i) * k + i] = 1;
            else
                std::memcpy(&matrix[size_t(i) * k], s.code->enc_matrix + rx.indices[i] * k, size_t(k));
        }
        return avqos_transfer::wfec_invert_matrix(matrix.data(), k) == 0;
    }
    void DataOurs(const Shards& s, const Received& rx) {
        for (int i = 0; i < s.r; ++i)
            avqos_transfer::wfec_gf::DotProduct(out[i].data(), rx.ptrs.data(), matrix.data() + size_t(i) * s.k, s.k, kLength);
    }
    bool SetupIsal(const Shards& s, const Received& rx) {
        const int k = s.k;
        for (int i = 0; i < k; ++i) std::memcpy(&matrix[size_t(i) * k], s.code->enc_matrix + rx.indices[i] * k, k);
        if (gf_invert_matrix(matrix.data(), inverse.data(), k) != 0) return false;
        for (int i = 0; i < s.r; ++i) std::memcpy(&rows[size_t(i) * k], &inverse[size_t(i) * k], k);
        ec_init_tables(k, s.r, rows.data(), tables.data());
        return true;
    }
    void DataIsal(const Shards& s, Received& rx) {
        ec_encode_data(kLength, s.k, s.r, tables.data(), rx.ptrs.data(), outPtrs.data());
    }
};

// Both sides give the same repair bytes and restore the lost sources.
bool Agree(int k) {
    Shards s(k);
    s.EncodeOurs();
    s.EncodeIsal();
    if (s.ours != s.isal) return false;
    Received mine, theirs;
    mine.Fill(s);
    theirs.Fill(s);
    std::vector<Bytes> isalOut(s.r, Bytes(kLength));
    if (!DecodeOurs(s, mine) || !DecodeIsal(s, theirs, isalOut)) return false;
    for (int i = 0; i < s.r; ++i) {
        if (std::memcmp(mine.ptrs[i], s.sources[i].data(), kLength) != 0 || isalOut[i] != s.sources[i]) return false;
    }
    // The parts give the same sources too.
    Received rx;
    rx.Fill(s);
    DecodeParts ours(k, s.r), isal(k, s.r);
    if (!ours.SetupOurs(s, rx) || !isal.SetupIsal(s, rx)) return false;
    ours.DataOurs(s, rx);
    isal.DataIsal(s, rx);
    for (int i = 0; i < s.r; ++i) {
        if (ours.out[i] != s.sources[i] || isal.out[i] != s.sources[i]) return false;
    }
    return true;
}

// kGroups groups encoded per iteration by one of the Shards' ways.
void EncodeGroups(benchmark::State& state, void (Shards::*encode)(), bool needsAvx2) {
    if (needsAvx2 && !avqos_transfer::wfec_gf::KernelSupported(avqos_transfer::wfec_gf::Kernel::Avx2)) {
        state.SkipWithError("no AVX2");
        return;
    }
    Shards s(int(state.range(0)));
    for (auto _ : state) {
        for (int g = 0; g < kGroups; ++g) {
            (s.*encode)();
            benchmark::ClobberMemory();
        }
    }
}

void BM_Encode_Ours(benchmark::State& state) { EncodeGroups(state, &Shards::EncodeOurs, false); }
void BM_Encode_Isal(benchmark::State& state) { EncodeGroups(state, &Shards::EncodeIsal, false); }
void BM_EncodeAvx2_Ours(benchmark::State& state) { EncodeGroups(state, &Shards::EncodeOursAvx2, true); }
void BM_EncodeAvx2_Isal(benchmark::State& state) { EncodeGroups(state, &Shards::EncodeIsalAvx2, true); }

void BM_Decode_Ours(benchmark::State& state) {
    Shards s(int(state.range(0)));
    s.EncodeOurs();
    Received rx;
    rx.Fill(s);
    for (auto _ : state) {
        for (int g = 0; g < kGroups; ++g) {
            if (!DecodeOurs(s, rx)) state.SkipWithError("decode failed");
            benchmark::ClobberMemory();
        }
    }
}

void BM_Decode_Isal(benchmark::State& state) {
    Shards s(int(state.range(0)));
    s.EncodeOurs();
    Received rx;
    rx.Fill(s);
    std::vector<Bytes> out(s.r, Bytes(kLength));
    for (auto _ : state) {
        for (int g = 0; g < kGroups; ++g) {
            if (!DecodeIsal(s, rx, out)) state.SkipWithError("decode failed");
            benchmark::ClobberMemory();
        }
    }
}

// kGroups set-ups or data passes per iteration, one side.
void DecodePart(benchmark::State& state, bool ours, bool setup) {
    Shards s(int(state.range(0)));
    s.EncodeOurs();
    Received rx;
    rx.Fill(s);
    DecodeParts parts(s.k, s.r);
    if (!(ours ? parts.SetupOurs(s, rx) : parts.SetupIsal(s, rx))) state.SkipWithError("set-up failed");
    for (auto _ : state) {
        for (int g = 0; g < kGroups; ++g) {
            if (setup) {
                if (!(ours ? parts.SetupOurs(s, rx) : parts.SetupIsal(s, rx))) state.SkipWithError("set-up failed");
            } else if (ours) {
                parts.DataOurs(s, rx);
            } else {
                parts.DataIsal(s, rx);
            }
            benchmark::ClobberMemory();
        }
    }
}

void BM_DecodeSetup_Ours(benchmark::State& state) { DecodePart(state, true, true); }
void BM_DecodeSetup_Isal(benchmark::State& state) { DecodePart(state, false, true); }
void BM_DecodeData_Ours(benchmark::State& state) { DecodePart(state, true, false); }
void BM_DecodeData_Isal(benchmark::State& state) { DecodePart(state, false, false); }

void Shapes(benchmark::internal::Benchmark* b) {
    for (int k : kShapes) b->Arg(k);
    b->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Encode_Ours)->Apply(Shapes);
BENCHMARK(BM_Encode_Isal)->Apply(Shapes);
BENCHMARK(BM_EncodeAvx2_Ours)->Apply(Shapes);
BENCHMARK(BM_EncodeAvx2_Isal)->Apply(Shapes);
BENCHMARK(BM_Decode_Ours)->Apply(Shapes);
BENCHMARK(BM_Decode_Isal)->Apply(Shapes);
BENCHMARK(BM_DecodeSetup_Ours)->Apply(Shapes);
BENCHMARK(BM_DecodeSetup_Isal)->Apply(Shapes);
BENCHMARK(BM_DecodeData_Ours)->Apply(Shapes);
BENCHMARK(BM_DecodeData_Isal)->Apply(Shapes);

}  // namespace

int main(int argc, char** argv) {
    for (int k : kShapes) {
        if (!Agree(k)) {
            std::fprintf(stderr, "k %d: repair or restored bytes differ from ISA-L\n", k);
            return 1;
        }
    }
    std::printf("Repair and restored bytes equal ISA-L's for k 4, 8, 11, 16; kernel %s\n",
                avqos_transfer::wfec_gf::KernelName(avqos_transfer::wfec_gf::ActiveKernel()));
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\n");
    for (int k : kShapes) {
        const int r = RepairCount(k);
        const std::string arg = "/" + std::to_string(k);
        // us per iteration of kGroups groups -> encode MB/s of source bytes per repair packet,
        // decode us per group.
        auto mbps = [&](std::vector<double> us) {
            for (double& t : us) t = double(k) * kLength * kGroups * r / t;  // bytes per us = MB/s
            return us;
        };
        auto perGroup = [&](std::vector<double> us) {
            for (double& t : us) t /= kGroups;
            return us;
        };
        for (const char* way : {"Encode", "EncodeAvx2"}) {
            const auto& encOurs = reporter.times[std::string("BM_") + way + "_Ours" + arg];
            const auto& encIsal = reporter.times[std::string("BM_") + way + "_Isal" + arg];
            if (encOurs.empty() || encIsal.empty()) continue;
            const auto a = mbps(encOurs), b = mbps(encIsal);
            const std::string what = std::string(way == std::string("Encode") ? "encode" : "encode, both AVX2") + " k " +
                                     std::to_string(k) + " r " + std::to_string(r) + ", MB/s per repair packet";
            zmbench::PrintRatioLine((what + ", best").c_str(), "ours", *std::max_element(a.begin(), a.end()), "ISA-L",
                                    *std::max_element(b.begin(), b.end()), "ours/ISA-L", 0);
            zmbench::PrintRatioLine((what + ", median").c_str(), "ours", zmbench::Percentile(a, 0.5), "ISA-L",
                                    zmbench::Percentile(b, 0.5), "ours/ISA-L", 0);
        }
        for (const char* part : {"Decode", "DecodeSetup", "DecodeData"}) {
            const auto& decOurs = reporter.times[std::string("BM_") + part + "_Ours" + arg];
            const auto& decIsal = reporter.times[std::string("BM_") + part + "_Isal" + arg];
            if (decOurs.empty() || decIsal.empty()) continue;
            const auto a = perGroup(decOurs), b = perGroup(decIsal);
            const char* name = part == std::string("Decode") ? "decode" : part == std::string("DecodeSetup") ? "decode set-up" : "decode data pass";
            const std::string what = std::string(name) + " k " + std::to_string(k) + ", " + std::to_string(r) + " erasures, per group";
            // Times: the ratio is ISA-L's time over ours, so that above 1 is again ours faster.
            zmbench::PrintRatioLine((what + ", min").c_str(), "ISA-L", *std::min_element(b.begin(), b.end()), "ours",
                                    *std::min_element(a.begin(), a.end()), "ours/ISA-L speed", 2, " us");
            zmbench::PrintRatioLine((what + ", median").c_str(), "ISA-L", zmbench::Percentile(b, 0.5), "ours",
                                    zmbench::Percentile(a, 0.5), "ours/ISA-L speed", 2, " us");
        }
    }
    return 0;
}
