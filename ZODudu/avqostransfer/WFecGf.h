// Arithmetic in GF(2^8) with the polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D), generator 2,
// for the erasure codec. The tables are built once per process, on first use, safely from any
// number of threads; afterwards they are only read.
//
// The product table (256 x 256) is the reference: every packet-wide kernel gives exactly what
// the table gives. Scalar uses the table; SSSE3 and AVX2 look the two nibbles of each byte up
// in 16-entry tables with byte shuffles; GFNI (256-bit, and 512-bit with AVX-512BW) applies the
// 8 x 8 bit matrix of a multiplication by the coefficient, which is linear over GF(2). The
// fastest kernel the processor has is chosen once, at run time; the others stay callable so
// that tests can compare them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace avqos_transfer::wfec_gf {

// exponent: alpha^i for i = 0..254, twice in a row (510 entries).
const uint8_t* ExpTable();
// logarithm: log(alpha^i) = i, log(0) = 255.
const uint8_t* LogTable();
// inverse: inverse(0) = 0.
const uint8_t* InverseTable();
// product: 256 rows of 256, product[a * 256 + b] = a * b.
const uint8_t* ProductTable();

inline uint8_t Mul(uint8_t a, uint8_t b) { return ProductTable()[(unsigned(a) << 8) | b]; }
inline uint8_t Inverse(uint8_t a) { return InverseTable()[a]; }

// Each kernel needs what the ones before it need.
enum class Kernel { Scalar = 0, Ssse3 = 1, Avx2 = 2, Gfni = 3, Avx512Gfni = 4 };
constexpr Kernel kAllKernels[] = {Kernel::Scalar, Kernel::Ssse3, Kernel::Avx2, Kernel::Gfni, Kernel::Avx512Gfni};

// Whether this processor runs the kernel (Scalar always).
bool KernelSupported(Kernel kernel);
// The kernel MulAcc and DotProduct use.
Kernel ActiveKernel();
const char* KernelName(Kernel kernel);

// dst[b] ^= c * src[b] for b below size. A coefficient of 0 changes nothing.
void MulAcc(uint8_t* dst, const uint8_t* src, uint8_t c, size_t size);
// dst[b] = sum over j below count of coef[j] * src[j][b] (dst cleared when every coefficient
// is 0). dst may not overlap any source.
void DotProduct(uint8_t* dst, const uint8_t* const* src, const uint8_t* coef, int count, size_t size);

// The same with a given kernel; a kernel the processor lacks falls back to Scalar.
void MulAccWith(Kernel kernel, uint8_t* dst, const uint8_t* src, uint8_t c, size_t size);
void DotProductWith(Kernel kernel, uint8_t* dst, const uint8_t* const* src, const uint8_t* coef, int count,
                    size_t size);

}  // namespace avqos_transfer::wfec_gf
