// The erasure codec: field arithmetic and its vector kernels against the product table, repair
// packets against ISA-L given the same encoding rows, and restoration of every erasure pattern.
#include <gtest/gtest.h>
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "ZODudu/avqostransfer/WFecCodec.h"
#include "ZODudu/avqostransfer/WFecGf.h"

namespace {

using namespace avqos_transfer;
using Bytes = std::vector<uint8_t>;

struct CodeDeleter {
    void operator()(wfec_code* c) const { wfec_free(c); }
};
using Code = std::unique_ptr<wfec_code, CodeDeleter>;

// Carry-less multiply reduced by 0x11D, bit by bit: the field defined without any table.
uint8_t SlowMul(uint8_t a, uint8_t b) {
    unsigned r = 0;
    unsigned x = a;
    for (int i = 0; i < 8; ++i) {
        if (b & (1u << i)) r ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    return uint8_t(r);
}

std::vector<Bytes> RandomPackets(int count, int size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Bytes> out(count, Bytes(size));
    for (Bytes& p : out) {
        for (uint8_t& b : p) b = uint8_t(rng());
    }
    return out;
}

std::vector<const uint8_t*> Pointers(const std::vector<Bytes>& packets) {
    std::vector<const uint8_t*> out;
    for (const Bytes& p : packets) out.push_back(p.data());
    return out;
}

// All n packets of a group: the sources, then the repair packets.
std::vector<Bytes> EncodeGroup(const wfec_code* code, const std::vector<Bytes>& sources) {
    const int size = int(sources[0].size());
    const std::vector<const uint8_t*> src = Pointers(sources);
    std::vector<Bytes> all(code->n, Bytes(size));
    for (int i = 0; i < code->n; ++i) wfec_encode(code, src.data(), all[i].data(), i, size);
    return all;
}

// Decodes from the packets named (in that order) and checks every source comes back.
void ExpectRestores(const wfec_code* code, const std::vector<Bytes>& all, const std::vector<Bytes>& sources,
                    const std::vector<int>& chosen) {
    std::vector<Bytes> bufs;
    for (int idx : chosen) bufs.push_back(all[idx]);
    std::vector<uint8_t*> ptrs;
    for (Bytes& b : bufs) ptrs.push_back(b.data());
    std::vector<int> indices = chosen;
    ASSERT_EQ(0, wfec_decode(code, ptrs.data(), indices.data(), int(sources[0].size())));
    for (int i = 0; i < code->k; ++i) {
        ASSERT_EQ(0, std::memcmp(ptrs[i], sources[i].data(), sources[i].size()))
            << "k " << code->k << " n " << code->n << " source " << i;
    }
}

// Runs first in this program: the field tables and the kernel choice are made by whichever of
// several threads comes first, and all of them see the same, complete tables.
TEST(FecCodecFirstUse, ConcurrentFirstCallsAgree) {
    constexpr int kThreads = 6;
    const std::vector<Bytes> sources = RandomPackets(4, 64, 7);
    std::vector<Bytes> repair(kThreads, Bytes(64));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            wfec_code* code = wfec_new(4, 8);
            if (code == nullptr) return;
            const std::vector<const uint8_t*> src = Pointers(sources);
            wfec_encode(code, src.data(), repair[t].data(), 6, 64);
            wfec_free(code);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(repair[0], repair[t]);
    EXPECT_NE(Bytes(64, 0), repair[0]);
}

TEST(FecField, TablesMatchBitwiseArithmetic) {
    const uint8_t* product = wfec_gf::ProductTable();
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) ASSERT_EQ(SlowMul(uint8_t(a), uint8_t(b)), product[a * 256 + b]) << a << "*" << b;
    }
    EXPECT_EQ(0, wfec_gf::Inverse(0));
    for (int a = 1; a < 256; ++a) ASSERT_EQ(1, SlowMul(uint8_t(a), wfec_gf::Inverse(uint8_t(a)))) << a;
    const uint8_t* exp = wfec_gf::ExpTable();
    const uint8_t* log = wfec_gf::LogTable();
    EXPECT_EQ(255, log[0]);
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(exp[i], exp[i + 255]);
        ASSERT_EQ(i, log[exp[i]]);
    }
}

// Every kernel the processor has, byte for byte against the product table, over lengths that
// hit each unrolled step and its tail, and over unaligned starts.
TEST(FecField, KernelsMatchProductTable) {
    const uint8_t* product = wfec_gf::ProductTable();
    const size_t sizes[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 1000, 1001};
    std::mt19937 rng(42);
    std::vector<wfec_gf::Kernel> kernels;
    for (auto k : wfec_gf::kAllKernels) {
        if (wfec_gf::KernelSupported(k)) kernels.push_back(k);
    }
    ASSERT_TRUE(wfec_gf::KernelSupported(wfec_gf::ActiveKernel()));
    for (wfec_gf::Kernel kernel : kernels) {
        SCOPED_TRACE(wfec_gf::KernelName(kernel));
        for (size_t size : sizes) {
            for (size_t offset : {size_t(0), size_t(3)}) {
                Bytes src(size + offset), dst(size + offset);
                for (uint8_t& b : src) b = uint8_t(rng());
                for (int c = 0; c < 256; ++c) {
                    for (uint8_t& b : dst) b = uint8_t(rng());
                    Bytes want = dst;
                    for (size_t i = 0; i < size; ++i) want[offset + i] ^= product[c * 256 + src[offset + i]];
                    wfec_gf::MulAccWith(kernel, dst.data() + offset, src.data() + offset, uint8_t(c), size);
                    ASSERT_EQ(want, dst) << "mul-acc c " << c << " size " << size;
                }
                // Dot products over up to 70 sources (taken in batches), zero coefficients among them.
                for (int count : {1, 2, 5, 16, 17, 32, 33, 70}) {
                    std::vector<Bytes> many(count, Bytes(size + offset));
                    std::vector<const uint8_t*> ptrs;
                    Bytes coef(count);
                    for (int j = 0; j < count; ++j) {
                        for (uint8_t& b : many[j]) b = uint8_t(rng());
                        ptrs.push_back(many[j].data() + offset);
                        coef[j] = (j % 4 == 1) ? 0 : uint8_t(rng());
                    }
                    Bytes want(size, 0);
                    for (int j = 0; j < count; ++j) {
                        for (size_t i = 0; i < size; ++i) want[i] ^= product[coef[j] * 256 + ptrs[j][i]];
                    }
                    Bytes got(size + offset, 0xAA);
                    wfec_gf::DotProductWith(kernel, got.data() + offset, ptrs.data(), coef.data(), count, size);
                    ASSERT_EQ(want, Bytes(got.begin() + offset, got.end())) << "dot count " << count << " size " << size;
                }
            }
        }
    }
}

TEST(FecCodec, NewRefusesBadParameters) {
    struct Case {
        int k, n;
        bool ok;
    } cases[] = {{5, 4, false}, {1, 257, false}, {0, 4, false}, {0, 0, false}, {-1, 3, false},
                 {257, 257, false}, {1, 1, true}, {4, 8, true}, {16, 32, true}, {256, 256, true}, {1, 256, true}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Code code(wfec_new(c.k, c.n));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.ok, code != nullptr) << c.k << "," << c.n;
        if (!c.ok) {
            EXPECT_NE(std::string::npos, err.find("Invalid parameters k")) << err;
        }
        if (code) {
            EXPECT_EQ(c.k, code->k);
            EXPECT_EQ(c.n, code->n);
        }
    }
}

// Given our encoding rows, ISA-L computes the same repair bytes; and the top block is the
// identity, so sources go out as they are.
TEST(FecCodec, RepairPacketsEqualIsal) {
    const std::pair<int, int> shapes[] = {{1, 2}, {2, 4}, {4, 8}, {8, 16}, {11, 22}, {12, 24}, {16, 32}, {20, 60}, {100, 256}};
    for (auto [k, n] : shapes) {
        for (int size : {1, 33, 1000}) {
            Code code(wfec_new(k, n));
            ASSERT_TRUE(code);
            const std::vector<Bytes> sources = RandomPackets(k, size, uint32_t(k * 1000 + size));
            const std::vector<Bytes> all = EncodeGroup(code.get(), sources);
            for (int i = 0; i < k; ++i) ASSERT_EQ(sources[i], all[i]);
            for (int row = 0; row < k; ++row) {
                for (int col = 0; col < k; ++col) ASSERT_EQ(row == col, code->enc_matrix[row * k + col]);
            }

            const int rows = n - k;
            std::vector<uint8_t> tables(size_t(32) * k * rows);
            ec_init_tables(k, rows, code->enc_matrix + k * k, tables.data());
            std::vector<Bytes> isal(rows, Bytes(size));
            std::vector<uint8_t*> dataPtrs;
            for (const Bytes& s : sources) dataPtrs.push_back(const_cast<uint8_t*>(s.data()));
            std::vector<uint8_t*> codingPtrs;
            for (Bytes& r : isal) codingPtrs.push_back(r.data());
            ec_encode_data(size, k, rows, tables.data(), dataPtrs.data(), codingPtrs.data());
            for (int r = 0; r < rows; ++r) ASSERT_EQ(isal[r], all[k + r]) << "k " << k << " repair " << k + r;
        }
    }
}

TEST(FecCodec, EncodeOutOfRangeIndexWritesNothing) {
    Code code(wfec_new(4, 6));
    const std::vector<Bytes> sources = RandomPackets(4, 16, 1);
    const std::vector<const uint8_t*> src = Pointers(sources);
    for (int index : {-1, 6, 300}) {
        Bytes out(16, 0x5A);
        testing::internal::CaptureStderr();
        wfec_encode(code.get(), src.data(), out.data(), index, 16);
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Invalid index"));
        EXPECT_EQ(Bytes(16, 0x5A), out) << index;
    }
}

TEST(FecCodec, RepairRowDependsOnlyOnIndexAndK) {
    Code small(wfec_new(4, 6));
    Code large(wfec_new(4, 8));
    const std::vector<Bytes> sources = RandomPackets(4, 200, 3);
    EXPECT_EQ(EncodeGroup(small.get(), sources)[5], EncodeGroup(large.get(), sources)[5]);
    EXPECT_EQ(EncodeGroup(small.get(), sources)[4], EncodeGroup(large.get(), sources)[4]);
}

// For every k up to 8 and r up to k, every set of k packets out of the n (any erasure pattern
// of at most r packets leaves such a set), handed over in a shuffled order.
TEST(FecCodec, RestoresEveryErasurePatternSmallCodes) {
    std::mt19937 rng(11);
    for (int k = 1; k <= 8; ++k) {
        for (int r = 0; r <= k; ++r) {
            const int n = k + r;
            Code code(wfec_new(k, n));
            ASSERT_TRUE(code);
            const std::vector<Bytes> sources = RandomPackets(k, 37, uint32_t(k * 17 + r));
            const std::vector<Bytes> all = EncodeGroup(code.get(), sources);
            for (uint32_t mask = 0; mask < (1u << n); ++mask) {
                if (__builtin_popcount(mask) != k) continue;
                std::vector<int> chosen;
                for (int i = 0; i < n; ++i) {
                    if (mask & (1u << i)) chosen.push_back(i);
                }
                std::shuffle(chosen.begin(), chosen.end(), rng);
                ExpectRestores(code.get(), all, sources, chosen);
                if (HasFatalFailure()) return;
            }
        }
    }
}

void ForEachSubset(int n, int size, std::vector<int>& cur, int from, const std::function<void(const std::vector<int>&)>& fn) {
    if (int(cur.size()) == size) {
        fn(cur);
        return;
    }
    for (int i = from; i < n; ++i) {
        cur.push_back(i);
        ForEachSubset(n, size, cur, i + 1, fn);
        cur.pop_back();
    }
}

// Codes of 11, 12 and 16 sources with as many repair packets: every pattern of up to 4 erasures
// (decoded from k survivors picked at random), then a seeded sample of heavier patterns.
TEST(FecCodec, RestoresErasurePatternsLargeCodes) {
    for (int k : {11, 12, 16}) {
        const int n = 2 * k;
        Code code(wfec_new(k, n));
        ASSERT_TRUE(code);
        const std::vector<Bytes> sources = RandomPackets(k, 24, uint32_t(k));
        const std::vector<Bytes> all = EncodeGroup(code.get(), sources);
        std::mt19937 rng(uint32_t(k) * 31);
        auto decodeWithout = [&](const std::vector<int>& erased) {
            std::vector<int> survivors;
            for (int i = 0; i < n; ++i) {
                if (std::find(erased.begin(), erased.end(), i) == erased.end()) survivors.push_back(i);
            }
            std::shuffle(survivors.begin(), survivors.end(), rng);
            // Sources among the survivors first half the time, so that repair-light sets occur.
            if (rng() & 1) std::stable_partition(survivors.begin(), survivors.end(), [&](int i) { return i < k; });
            survivors.resize(k);
            ExpectRestores(code.get(), all, sources, survivors);
        };
        for (int e = 0; e <= 4; ++e) {
            std::vector<int> cur;
            ForEachSubset(n, e, cur, 0, decodeWithout);
            if (HasFatalFailure()) return;
        }
        for (int trial = 0; trial < 2000; ++trial) {
            std::vector<int> order(n);
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), rng);
            const int e = 5 + int(rng() % uint32_t(k - 4));  // 5 to k erasures
            decodeWithout(std::vector<int>(order.begin(), order.begin() + e));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(FecCodec, DecodeReordersPacketsAndKeepsRepairIndex) {
    Code code(wfec_new(4, 8));
    const std::vector<Bytes> sources = RandomPackets(4, 50, 5);
    std::vector<Bytes> all = EncodeGroup(code.get(), sources);
    std::vector<uint8_t*> ptrs = {all[4].data(), all[0].data(), all[3].data(), all[1].data()};
    const std::vector<uint8_t*> given = ptrs;
    std::vector<int> indices = {4, 0, 3, 1};
    ASSERT_EQ(0, wfec_decode(code.get(), ptrs.data(), indices.data(), 50));
    EXPECT_EQ((std::vector<int>{0, 1, 4, 3}), indices);
    EXPECT_EQ((std::vector<uint8_t*>{given[1], given[3], given[0], given[2]}), ptrs);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(ptrs[i], sources[i].data(), 50)) << i;

    // Only repair packets.
    std::vector<Bytes> fresh = EncodeGroup(code.get(), sources);
    ExpectRestores(code.get(), fresh, sources, {7, 5, 4, 6});
}

TEST(FecCodec, DecodeRefusesBadIndexSets) {
    Code code(wfec_new(4, 6));
    const std::vector<Bytes> sources = RandomPackets(4, 20, 9);
    const std::vector<Bytes> all = EncodeGroup(code.get(), sources);
    const std::vector<std::vector<int>> bad = {
        {0, 1, 1, 2},  // a source twice
        {2, 0, 3, 2},  // a source twice, the first one away from its place
        {4, 4, 0, 1},  // a repair packet twice
        {0, 1, 2, 6},  // index n
        {0, 1, 2, -1},
        {0, 1, 2, 255},
    };
    for (const std::vector<int>& set : bad) {
        std::vector<Bytes> bufs;
        for (int idx : set) bufs.push_back(all[std::clamp(idx, 0, 5)]);
        const std::vector<Bytes> before = bufs;
        std::vector<uint8_t*> ptrs;
        for (Bytes& b : bufs) ptrs.push_back(b.data());
        std::vector<int> indices = set;
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, wfec_decode(code.get(), ptrs.data(), indices.data(), 20)) << testing::PrintToString(set);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(before, bufs);
    }
    int idx[4] = {0, 1, 2, 3};
    EXPECT_EQ(1, wfec_decode(nullptr, nullptr, idx, 20));
}

TEST(FecCodec, MatrixInversion) {
    std::mt19937 rng(21);
    auto multiply = [](const Bytes& a, const Bytes& b, int k) {
        Bytes out(size_t(k) * k, 0);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                for (int l = 0; l < k; ++l) out[i * k + j] ^= SlowMul(a[i * k + l], b[l * k + j]);
        return out;
    };
    auto identity = [](int k) {
        Bytes id(size_t(k) * k, 0);
        for (int i = 0; i < k; ++i) id[i * k + i] = 1;
        return id;
    };
    for (int k : {1, 2, 3, 7, 16, 32}) {
        // A Vandermonde matrix of distinct points, 0 among them, through both inversions.
        Bytes vdm(size_t(k) * k);
        for (int i = 0; i < k; ++i) {
            const uint8_t p = i == 0 ? 0 : wfec_gf::ExpTable()[i * 3];
            uint8_t x = 1;
            for (int j = 0; j < k; ++j) {
                vdm[i * k + j] = x;
                x = SlowMul(x, p);
            }
        }
        Bytes inv = vdm;
        ASSERT_EQ(0, winvert_vdm(inv.data(), k));
        EXPECT_EQ(identity(k), multiply(vdm, inv, k)) << "vandermonde k " << k;
        Bytes inv2 = vdm;
        ASSERT_EQ(0, wfec_invert_matrix(inv2.data(), k));
        EXPECT_EQ(inv, inv2);

        // Random matrices that happen to be regular; a pivot off the diagonal is needed often.
        for (int trial = 0; trial < 20; ++trial) {
            Bytes m(size_t(k) * k);
            for (uint8_t& b : m) b = (rng() % 3 == 0) ? 0 : uint8_t(rng());
            Bytes inv3 = m;
            testing::internal::CaptureStderr();
            const int rc = wfec_invert_matrix(inv3.data(), k);
            testing::internal::GetCapturedStderr();
            if (rc == 0) {
                EXPECT_EQ(identity(k), multiply(m, inv3, k)) << "k " << k;
            }
        }
    }
    // Singular: a zero row, and two equal rows.
    for (Bytes m : {Bytes{1, 2, 0, 0}, Bytes{3, 5, 7, 3, 5, 7, 1, 0, 9}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, wfec_invert_matrix(m.data(), m.size() == 4 ? 2 : 3));
        EXPECT_NE("", testing::internal::GetCapturedStderr());
    }
}

TEST(FecCodec, FreeRefusesDamagedMagic) {
    wfec_code* code = wfec_new(4, 8);
    ASSERT_NE(nullptr, code);
    const uint64_t magic = code->magic;
    code->magic ^= 1;
    testing::internal::CaptureStderr();
    wfec_free(code);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("bad parameters to wfec_free"));
    EXPECT_EQ(4, code->k);  // still there to read: not freed
    code->magic = magic;
    testing::internal::CaptureStderr();
    wfec_free(code);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    wfec_free(nullptr);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("bad parameters"));
}

}  // namespace
