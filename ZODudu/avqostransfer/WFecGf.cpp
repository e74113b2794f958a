#include "ZODudu/avqostransfer/WFecGf.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define WFEC_GF_X86 1
#endif

namespace avqos_transfer::wfec_gf {
namespace {

constexpr unsigned kPoly = 0x11D;

struct FieldTables {
    uint8_t exp[510];
    uint8_t log[256];
    uint8_t inverse[256];
    uint8_t product[256 * 256];
    // Per coefficient c: c * i for i below 16, then c * (i << 4) for i below 16, the two
    // halves a byte shuffle looks a nibble up in.
    alignas(32) uint8_t split[256 * 32];
    // Per coefficient c: the bit matrix of x -> c * x as GF2P8AFFINEQB takes it: byte 7 - i
    // of the word selects the bits of x whose parity is bit i of the product.
    uint64_t affine[256];

    FieldTables() {
        unsigned x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = exp[i + 255] = uint8_t(x);
            log[x] = uint8_t(i);
            x <<= 1;
            if (x & 0x100) x ^= kPoly;
        }
        log[0] = 255;
        inverse[0] = 0;
        inverse[1] = 1;
        for (int a = 2; a < 256; ++a) inverse[a] = exp[255 - log[a]];
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                product[a * 256 + b] = (a == 0 || b == 0) ? 0 : exp[(log[a] + log[b]) % 255];
            }
        }
        for (int c = 0; c < 256; ++c) {
            uint64_t matrix = 0;
            for (int i = 0; i < 8; ++i) {
                uint64_t row = 0;
                for (int b = 0; b < 8; ++b) row |= uint64_t((product[c * 256 + (1 << b)] >> i) & 1) << b;
                matrix |= row << (8 * (7 - i));
            }
            affine[c] = matrix;
            for (int i = 0; i < 16; ++i) {
                split[c * 32 + i] = product[c * 256 + i];
                split[c * 32 + 16 + i] = product[c * 256 + (i << 4)];
            }
        }
    }
};

const FieldTables& Tables() {
    static const FieldTables* const tables = new FieldTables();  // lives for the process
    return *tables;
}

void MulAccScalar(uint8_t* dst, const uint8_t* src, uint8_t c, size_t size) {
    if (c == 0) return;
    const uint8_t* row = Tables().product + (unsigned(c) << 8);
    size_t b = 0;
    for (; b + 16 <= size; b += 16) {
        for (int u = 0; u < 16; ++u) dst[b + u] ^= row[src[b + u]];
    }
    for (; b < size; ++b) dst[b] ^= row[src[b]];
}

void DotProductScalar(uint8_t* dst, const uint8_t* const* src, const uint8_t* coef, int count, size_t size) {
    std::memset(dst, 0, size);
    for (int j = 0; j < count; ++j) MulAccScalar(dst, src[j], coef[j], size);
}

#ifdef WFEC_GF_X86

__attribute__((target("ssse3"))) inline __m128i MulBlock128(__m128i x, __m128i tlo, __m128i thi, __m128i mask) {
    const __m128i lo = _mm_and_si128(x, mask);
    const __m128i hi = _mm_and_si128(_mm_srli_epi64(x, 4), mask);
    return _mm_xor_si128(_mm_shuffle_epi8(tlo, lo), _mm_shuffle_epi8(thi, hi));
}

__attribute__((target("ssse3"))) void MulAccSsse3(uint8_t* dst, const uint8_t* src, uint8_t c, size_t size) {
    if (c == 0) return;
    const uint8_t* t = Tables().split + unsigned(c) * 32;
    const __m128i tlo = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i thi = _mm_load_si128(reinterpret_cast<const __m128i*>(t + 16));
    const __m128i mask = _mm_set1_epi8(0x0f);
    size_t b = 0;
    for (; b + 16 <= size; b += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b));
        __m128i* d = reinterpret_cast<__m128i*>(dst + b);
        _mm_storeu_si128(d, _mm_xor_si128(_mm_loadu_si128(d), MulBlock128(x, tlo, thi, mask)));
    }
    if (b < size) MulAccScalar(dst + b, src + b, c, size - b);
}

__attribute__((target("ssse3"))) void DotProductSsse3(uint8_t* dst, const uint8_t* const* src, const uint8_t* coef,
                                                      int count, size_t size) {
    const uint8_t* split = Tables().split;
    const __m128i mask = _mm_set1_epi8(0x0f);
    size_t b = 0;
    for (; b + 16 <= size; b += 16) {
        __m128i acc = _mm_setzero_si128();
        for (int j = 0; j < count; ++j) {
            if (coef[j] == 0) continue;
            const uint8_t* t = split + unsigned(coef[j]) * 32;
            const __m128i tlo = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
            const __m128i thi = _mm_load_si128(reinterpret_cast<const __m128i*>(t + 16));
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[j] + b));
            acc = _mm_xor_si128(acc, MulBlock128(x, tlo, thi, mask));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + b), acc);
    }
    if (b < size) {
        std::memset(dst + b, 0, size - b);
        for (int j = 0; j < count; ++j) MulAccScalar(dst + b, src[j] + b, coef[j], size - b);
    }
}

__attribute__((target("avx2"))) inline __m256i MulBlock256(__m256i x, __m256i tlo, __m256i thi, __m256i mask) {
    const __m256i lo = _mm256_and_si256(x, mask);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(x, 4), mask);
    return _mm256_xor_si256(_mm256_shuffle_epi8(tlo, lo), _mm256_shuffle_epi8(thi, hi));
}

__attribute__((target("avx2"))) inline void LoadSplit256(uint8_t c, __m256i* tlo, __m256i* thi) {
    const uint8_t* t = Tables().split + unsigned(c) * 32;
    *tlo = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
    *thi = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t + 16)));
}

__attribute__((target("avx2"))) void MulAccAvx2(uint8_t* dst, const uint8_t* src, uint8_t c, size_t size) {
    if (c == 0) return;
    __m256i tlo, thi;
    LoadSplit256(c, &tlo, &thi);
    const __m256i mask = _mm256_set1_epi8(0x0f);
    size_t b = 0;
    for (; b + 64 <= size; b += 64) {
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b + 32));
        __m256i* d0 = reinterpret_cast<__m256i*>(dst + b);
        __m256i* d1 = reinterpret_cast<__m256i*>(dst + b + 32);
        _mm256_storeu_si256(d0, _mm256_xor_si256(_mm256_loadu_si256(d0), MulBlock256(x0, tlo, thi, mask)));
        _mm256_storeu_si256(d1, _mm256_xor_si256(_mm256_loadu_si256(d1), MulBlock256(x1, tlo, thi, mask)));
    }
    for (; b + 32 <= size; b += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b));
        __m256i* d = reinterpret_cast<__m256i*>(dst + b);
        _mm256_storeu_si256(d, _mm256_xor_si256(_mm256_loadu_si256(d), MulBlock256(x, tlo, thi, mask)));
    }
    if (b < size) MulAccSsse3(dst + b, src + b, c, size - b);
}

// The sources with a coefficient other than 0, at most kCompactMax of them; the dot products
// with more sources (a code with k above it) take them in batches.
constexpr int kCompactMax = 32;

__attribute__((target("avx2"))) void DotProductAvx2Batch(uint8_t* dst, const uint8_t* const* src, const uint8_t* coef,
                                                         int count, size_t size, bool accumulate) {
    const uint8_t* split = Tables().split;
    const uint8_t* s[kCompactMax];
    __m256i lo[kCompactMax], hi[kCompactMax];
    int n = 0;
    for (int j = 0; j < count; ++j) {
        if (coef[j] == 0) continue;
        const uint8_t* t = split + unsigned(coef[j]) * 32;
        lo[n] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
        hi[n] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t + 16)));
        s[n++] = src[j];
    }
    const __m256i mask = _mm256_set1_epi8(0x0f);
    size_t b = 0;
    for (; b + 64 <= size; b += 64) {
        __m256i* d0 = reinterpret_cast<__m256i*>(dst + b);
        __m256i* d1 = reinterpret_cast<__m256i*>(dst + b + 32);
        __m256i acc0 = accumulate ? _mm256_loadu_si256(d0) : _mm256_setzero_si256();
        __m256i acc1 = accumulate ? _mm256_loadu_si256(d1) : _mm256_setzero_si256();
        for (int j = 0; j < n; ++j) {
            const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s[j] + b));
            const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s[j] + b + 32));
            acc0 = _mm256_xor_si256(acc0, MulBlock256(x0, lo[j], hi[j], mask));
            acc1 = _mm256_xor_si256(acc1, MulBlock256(x1, lo[j], hi[j], mask));
        }
        _mm256_storeu_si256(d0, acc0);
        _mm256_storeu_si256(d1, acc1);
    }
    for (; b + 32 <= size; b += 32) {
        __m256i* d = reinterpret_cast<__m256i*>(dst + b);
        __m256i acc = accumulate ? _mm256_loadu_si256(d) : _mm256_setzero_si256();
        for (int j = 0; j < n; ++j) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s[j] + b));
            acc = _mm256_xor_si256(acc, MulBlock256(x, lo[j], hi[j], mask));
        }
        _mm256_storeu_si256(d, acc);
    }
    if (b < size) {
        if (!accumulate) std::memset(dst + b, 0, size - b);
        for (int j = 0; j < count; ++j) MulAccSsse3(dst + b, src[j] + b, coef[j], size - b);
    }
}

__attribute__((target("avx2,gfni"))) void MulAccGfni(uint8_t* dst, const uint8_t* src, uint8_t c, size_t size) {
    if (c == 0) return;
    const __m256i a = _mm256_set1_epi64x(int64_t(Tables().affine[c]));
    size_t b = 0;
    for (; b + 32 <= size; b += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b));
        __m256i* d = reinterpret_cast<__m256i*>(dst + b);
        _mm256_storeu_si256(d, _mm256_xor_si256(_mm256_loadu_si256(d), _mm256_gf2p8affine_epi64_epi8(x, a, 0)));
    }
    if (b < size) MulAccSsse3(dst + b, src + b, c, size - b);
}

__attribute__((target("avx2,gfni"))) void DotProductGfniBatch(uint8_t* dst, const uint8_t* const* src,
                                                              const uint8_t* coef, int count, size_t size,
                                                              bool accumulate) {
    const uint64_t* affine = Tables().affine;
    const uint8_t* s[kCompactMax];
    __m256i a[kCompactMax];
    int n = 0;
    for (int j = 0; j < count; ++j) {
        if (coef[j] == 0) continue;
        a[n] = _mm256_set1_epi64x(int64_t(affine[coef[j]]));
        s[n++] = src[j];
    }
    size_t b = 0;
    for (; b + 64 <= size; b += 64) {
        __m256i* d0 = reinterpret_cast<__m256i*>(dst + b);
        __m256i* d1 = reinterpret_cast<__m256i*>(dst + b + 32);
        __m256i acc0 = accumulate ? _mm256_loadu_si256(d0) : _mm256_setzero_si256();
        __m256i acc1 = accumulate ? _mm256_loadu_si256(d1) : _mm256_setzero_si256();
        for (int j = 0; j < n; ++j) {
            const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s[j] + b));
            const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s[j] + b + 32));
            acc0 = _mm256_xor_si256(acc0, _mm256_gf2p8affine_epi64_epi8(x0, a[j], 0));
            acc1 = _mm256_xor_si256(acc1, _mm256_gf2p8affine_epi64_epi8(x1, a[j], 0));
        }
        _mm256_storeu_si256(d0, acc0);
        _mm256_storeu_si256(d1, acc1);
    }
    if (b < size) {
        if (!accumulate) std::memset(dst + b, 0, size - b);
        for (int j = 0; j < count; ++j) MulAccGfni(dst + b, src[j] + b, coef[j], size - b);
    }
}

__attribute__((target("avx512f,avx512bw,gfni"))) void MulAccAvx512Gfni(uint8_t* dst, const uint8_t* src, uint8_t c,
                                                                         size_t size) {
    if (c == 0) return;
    const __m512i a = _mm512_set1_epi64(int64_t(Tables().affine[c]));
    size_t b = 0;
    for (; b + 64 <= size; b += 64) {
        const __m512i x = _mm512_loadu_si512(src + b);
        _mm512_storeu_si512(dst + b, _mm512_xor_si512(_mm512_loadu_si512(dst + b), _mm512_gf2p8affine_epi64_epi8(x, a, 0)));
    }
    if (b < size) {
        // The tail in one masked step.
        const __mmask64 m = (uint64_t(1) << (size - b)) - 1;  // size - b < 64
        const __m512i x = _mm512_maskz_loadu_epi8(m, src + b);
        const __m512i d = _mm512_maskz_loadu_epi8(m, dst + b);
        _mm512_mask_storeu_epi8(dst + b, m, _mm512_xor_si512(d, _mm512_gf2p8affine_epi64_epi8(x, a, 0)));
    }
}

__attribute__((target("avx512f,avx512bw,gfni"))) void DotProductAvx512GfniBatch(uint8_t* dst,
                                                                                  const uint8_t* const* src,
                                                                                  const uint8_t* coef, int count,
                                                                                  size_t size, bool accumulate) {
    const uint64_t* affine = Tables().affine;
    const uint8_t* s[kCompactMax];
    __m512i a[kCompactMax];
    int n = 0;
    for (int j = 0; j < count; ++j) {
        if (coef[j] == 0) continue;
        a[n] = _mm512_set1_epi64(int64_t(affine[coef[j]]));
        s[n++] = src[j];
    }
    for (size_t b = 0; b < size; b += 64) {
        const __mmask64 m = size - b >= 64 ? ~__mmask64(0) : (uint64_t(1) << (size - b)) - 1;
        __m512i acc = accumulate ? _mm512_maskz_loadu_epi8(m, dst + b) : _mm512_setzero_si512();
        for (int j = 0; j < n; ++j) {
            acc = _mm512_xor_si512(acc, _mm512_gf2p8affine_epi64_epi8(_mm512_maskz_loadu_epi8(m, s[j] + b), a[j], 0));
        }
        _mm512_mask_storeu_epi8(dst + b, m, acc);
    }
}

using BatchFn = void (*)(uint8_t*, const uint8_t* const*, const uint8_t*, int, size_t, bool);

// A dot product over any number of sources, kCompactMax at a time, the later batches added to
// what the earlier ones wrote.
void InBatches(BatchFn batchFn, uint8_t* dst, const uint8_t* const* src, const uint8_t* coef, int count, size_t size) {
    int done = 0;
    do {
        const int batch = std::min(count - done, kCompactMax);
        batchFn(dst, src + done, coef + done, batch, size, done > 0);
        done += batch;
    } while (done < count);
}

#endif  // WFEC_GF_X86

Kernel DetectKernel() {
#ifdef WFEC_GF_X86
    __builtin_cpu_init();
    const bool gfni = __builtin_cpu_supports("gfni");
    if (gfni && __builtin_cpu_supports("avx512bw")) return Kernel::Avx512Gfni;
    if (gfni && __builtin_cpu_supports("avx2")) return Kernel::Gfni;
    if (__builtin_cpu_supports("avx2")) return Kernel::Avx2;
    if (__builtin_cpu_supports("ssse3")) return Kernel::Ssse3;
#endif
    return Kernel::Scalar;
}

Kernel Usable(Kernel kernel) { return KernelSupported(kernel) ? kernel : Kernel::Scalar; }

}  // namespace

const uint8_t* ExpTable() { return Tables().exp; }
const uint8_t* LogTable() { return Tables().log; }
const uint8_t* InverseTable() { return Tables().inverse; }
const uint8_t* ProductTable() { return Tables().product; }

bool KernelSupported(Kernel kernel) {
    static const Kernel best = DetectKernel();
    return static_cast<int>(kernel) <= static_cast<int>(best);
}

Kernel ActiveKernel() {
    static const Kernel best = DetectKernel();
    return best;
}

const char* KernelName(Kernel kernel) {
    switch (kernel) {
        case Kernel::Avx512Gfni: return "avx512-gfni";
        case Kernel::Gfni: return "gfni";
        case Kernel::Avx2: return "avx2";
        case Kernel::Ssse3: return "ssse3";
        case Kernel::Scalar: break;
    }
    return "scalar";
}

void MulAccWith(Kernel kernel, uint8_t* dst, const uint8_t* src, uint8_t c, size_t size) {
    if (size == 0) return;
    switch (Usable(kernel)) {
#ifdef WFEC_GF_X86
        case Kernel::Avx512Gfni: return MulAccAvx512Gfni(dst, src, c, size);
        case Kernel::Gfni: return MulAccGfni(dst, src, c, size);
        case Kernel::Avx2: return MulAccAvx2(dst, src, c, size);
        case Kernel::Ssse3: return MulAccSsse3(dst, src, c, size);
#endif
        default: return MulAccScalar(dst, src, c, size);
    }
}

void DotProductWith(Kernel kernel, uint8_t* dst, const uint8_t* const* src, const uint8_t* coef, int count,
                    size_t size) {
    if (size == 0) return;
    switch (Usable(kernel)) {
#ifdef WFEC_GF_X86
        case Kernel::Avx512Gfni: return InBatches(DotProductAvx512GfniBatch, dst, src, coef, count, size);
        case Kernel::Gfni: return InBatches(DotProductGfniBatch, dst, src, coef, count, size);
        case Kernel::Avx2: return InBatches(DotProductAvx2Batch, dst, src, coef, count, size);
        case Kernel::Ssse3: return DotProductSsse3(dst, src, coef, count, size);
#endif
        default: return DotProductScalar(dst, src, coef, count, size);
    }
}

void MulAcc(uint8_t* dst, const uint8_t* src, uint8_t c, size_t size) { MulAccWith(ActiveKernel(), dst, src, c, size); }

void DotProduct(uint8_t* dst, const uint8_t* const* src, const uint8_t* coef, int count, size_t size) {
    DotProductWith(ActiveKernel(), dst, src, coef, count, size);
}

}  // namespace avqos_transfer::wfec_gf
