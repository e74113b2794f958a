#include "ZODudu/avqostransfer/WFecCodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ZODudu/avqostransfer/WFecGf.h"

namespace avqos_transfer {
namespace {

constexpr int kFieldSize = 255;
constexpr uint64_t kMagicSeed = 0xFECC0DEC;

uint64_t Magic(const wfec_code* code) {
    return uint64_t(uint32_t(code->k)) ^ uint64_t(uint32_t(code->n)) ^ kMagicSeed ^
           uint64_t(reinterpret_cast<uintptr_t>(code->enc_matrix));
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T[], FreeDeleter>;

// Zeroed memory for count elements; null (with the line on stderr) when there is none.
template <class T>
Owned<T> Allocate(size_t count, const char* what) {
    T* p = static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
    if (p == nullptr) std::fprintf(stderr, "-- malloc failure allocating %s\n", what);
    return Owned<T>(p);
}

void SwapRows(uint8_t* m, int k, int a, int b) {
    for (int i = 0; i < k; ++i) std::swap(m[a * k + i], m[b * k + i]);
}

// Repair row i = row i of the Vandermonde matrix times the inverse of its top block.
void RowTimesMatrix(uint8_t* out, const uint8_t* row, const uint8_t* matrix, int k) {
    for (int col = 0; col < k; ++col) {
        uint8_t acc = 0;
        for (int l = 0; l < k; ++l) acc ^= wfec_gf::Mul(row[l], matrix[l * k + col]);
        out[col] = acc;
    }
}

}  // namespace

int wfec_invert_matrix(uint8_t* m, int k) {
    if (m == nullptr || k < 1) return 1;
    Owned<int> indxc = Allocate<int>(k, "indxc");
    Owned<int> indxr = Allocate<int>(k, "indxr");
    Owned<int> ipiv = Allocate<int>(k, "ipiv");
    Owned<uint8_t> idRow = Allocate<uint8_t>(k, "id_row");
    if (!indxc || !indxr || !ipiv || !idRow) return 1;

    for (int col = 0; col < k; ++col) {
        int irow = -1;
        int icol = -1;
        if (ipiv[col] != 1 && m[col * k + col] != 0) {
            irow = col;
            icol = col;
        } else {
            for (int row = 0; row < k && icol < 0; ++row) {
                if (ipiv[row] == 1) continue;
                for (int ix = 0; ix < k; ++ix) {
                    if (ipiv[ix] == 0) {
                        if (m[row * k + ix] != 0) {
                            irow = row;
                            icol = ix;
                            break;
                        }
                    } else if (ipiv[ix] > 1) {
                        std::fprintf(stderr, "singular matrix\n");
                        return 1;
                    }
                }
            }
            if (icol < 0) {
                std::fprintf(stderr, "XXX pivot not found!\n");
                return 1;
            }
        }
        ++ipiv[icol];
        if (irow != icol) SwapRows(m, k, irow, icol);
        indxr[col] = irow;
        indxc[col] = icol;

        uint8_t* pivotRow = m + icol * k;
        uint8_t c = pivotRow[icol];
        if (c == 0) {
            std::fprintf(stderr, "singular matrix 2\n");
            return 1;
        }
        if (c != 1) {
            // In place: the pivot's own place takes the inverse as the row is scaled.
            c = wfec_gf::Inverse(c);
            pivotRow[icol] = 1;
            for (int ix = 0; ix < k; ++ix) pivotRow[ix] = wfec_gf::Mul(c, pivotRow[ix]);
        }
        idRow[icol] = 1;
        if (std::memcmp(pivotRow, idRow.get(), size_t(k)) != 0) {
            for (int ix = 0; ix < k; ++ix) {
                if (ix == icol) continue;
                uint8_t* p = m + ix * k;
                c = p[icol];
                p[icol] = 0;
                wfec_gf::MulAcc(p, pivotRow, c, size_t(k));
            }
        }
        idRow[icol] = 0;
    }
    for (int col = k - 1; col >= 0; --col) {
        if (indxr[col] < 0 || indxr[col] >= k) {
            std::fprintf(stderr, "AARGH, indxr[col] %d\n", indxr[col]);
        } else if (indxc[col] < 0 || indxc[col] >= k) {
            std::fprintf(stderr, "AARGH, indxc[col] %d\n", indxc[col]);
        } else if (indxr[col] != indxc[col]) {
            for (int row = 0; row < k; ++row) std::swap(m[row * k + indxr[col]], m[row * k + indxc[col]]);
        }
    }
    return 0;
}

int winvert_vdm(uint8_t* src, int k) {
    if (src == nullptr || k < 1) return 1;
    if (k == 1) return 0;
    Owned<uint8_t> c = Allocate<uint8_t>(k, "c");
    Owned<uint8_t> b = Allocate<uint8_t>(k, "b");
    Owned<uint8_t> p = Allocate<uint8_t>(k, "p");
    if (!c || !b || !p) return 1;

    for (int j = 0; j < k; ++j) p[j] = src[j * k + 1];
    // Coefficients of P(x) = prod (x - p_i), the leading 1 left implicit.
    c[k - 1] = p[0];
    for (int i = 1; i < k; ++i) {
        const uint8_t pi = p[i];
        for (int j = k - i; j < k - 1; ++j) c[j] ^= wfec_gf::Mul(pi, c[j + 1]);
        c[k - 1] ^= pi;
    }
    for (int row = 0; row < k; ++row) {
        // P(x) / (x - p_row), and t = its value at p_row.
        const uint8_t xx = p[row];
        uint8_t t = 1;
        b[k - 1] = 1;
        for (int i = k - 2; i >= 0; --i) {
            b[i] = uint8_t(c[i + 1] ^ wfec_gf::Mul(xx, b[i + 1]));
            t = uint8_t(wfec_gf::Mul(xx, t) ^ b[i]);
        }
        const uint8_t invT = wfec_gf::Inverse(t);
        for (int col = 0; col < k; ++col) src[col * k + row] = wfec_gf::Mul(invT, b[col]);
    }
    return 0;
}

wfec_code* wfec_new(int k, int n) {
    wfec_gf::ProductTable();  // builds the field tables on the first call
    if (k < 1 || k > n || k > kFieldSize + 1 || n > kFieldSize + 1) {
        std::fprintf(stderr, "Invalid parameters k %d n %d GF_SIZE %d\n", k, n, kFieldSize);
        return nullptr;
    }
    Owned<uint8_t> tmp = Allocate<uint8_t>(size_t(n) * k, "tmp_m");
    Owned<uint8_t> matrix = Allocate<uint8_t>(size_t(n) * k, "enc_matrix");
    Owned<wfec_code> code = Allocate<wfec_code>(1, "wfec_code");
    if (!tmp || !matrix || !code) return nullptr;

    // Vandermonde rows of the points 0 (row 0) and alpha^(r-1) (row r).
    const uint8_t* exp = wfec_gf::ExpTable();
    tmp[0] = 1;
    for (int row = 1; row < n; ++row) {
        for (int col = 0; col < k; ++col) tmp[row * k + col] = exp[((row - 1) * col) % kFieldSize];
    }
    if (winvert_vdm(tmp.get(), k) != 0) return nullptr;
    for (int row = k; row < n; ++row) RowTimesMatrix(matrix.get() + row * k, tmp.get() + row * k, tmp.get(), k);
    for (int row = 0; row < k; ++row) matrix[row * k + row] = 1;

    code[0].k = k;
    code[0].n = n;
    code[0].enc_matrix = matrix.release();
    code[0].magic = Magic(code.get());
    return code.release();
}

void wfec_encode(const wfec_code* code, const uint8_t* const* src, uint8_t* out, int index, int size) {
    if (code == nullptr || src == nullptr || out == nullptr || size < 0) {
        std::fprintf(stderr, "Invalid arguments to wfec_encode\n");
        return;
    }
    if (index >= 0 && index < code->k) {
        std::memcpy(out, src[index], size_t(size));
    } else if (index >= code->k && index < code->n) {
        wfec_gf::DotProduct(out, src, code->enc_matrix + index * code->k, code->k, size_t(size));
    } else {
        std::fprintf(stderr, "Invalid index %d (max %d)\n", index, code->n - 1);
    }
}

int wfec_decode(const wfec_code* code, uint8_t** packets, int* indices, int size) {
    if (code == nullptr || packets == nullptr || indices == nullptr || size < 0) return 1;
    const int k = code->k;
    const int n = code->n;
    // Every index in range and none twice: a set that names a packet twice has fewer than k
    // packets in it and would otherwise read as a singular or, worse, a solvable system.
    Owned<uint8_t> seen = Allocate<uint8_t>(n, "seen");
    if (!seen) return 1;
    for (int i = 0; i < k; ++i) {
        if (indices[i] < 0 || indices[i] >= n) {
            std::fprintf(stderr, "decode: invalid index %d (max %d)\n", indices[i], n - 1);
            return 1;
        }
        if (seen[indices[i]]++ != 0) {
            std::fprintf(stderr, "decode: repeated index %d\n", indices[i]);
            return 1;
        }
    }
    // Every source present to its own place.
    for (int i = 0; i < k;) {
        const int c = indices[i];
        if (c < k && c != i) {
            std::swap(indices[i], indices[c]);
            std::swap(packets[i], packets[c]);
        } else {
            ++i;
        }
    }
    Owned<uint8_t> matrix = Allocate<uint8_t>(size_t(k) * k, "dec_matrix");
    if (!matrix) return 1;
    for (int i = 0; i < k; ++i) {
        if (indices[i] < k) {
            matrix[i * k + i] = 1;
        } else {
            std::memcpy(matrix.get() + i * k, code->enc_matrix + indices[i] * k, size_t(k));
        }
    }
    if (wfec_invert_matrix(matrix.get(), k) != 0) return 1;

    int missing = 0;
    for (int i = 0; i < k; ++i) missing += indices[i] >= k;
    Owned<uint8_t> restored = Allocate<uint8_t>(size_t(missing) * size_t(size), "new_pkt");
    if (!restored && missing > 0) return 1;
    uint8_t* next = restored.get();
    for (int i = 0; i < k; ++i) {
        if (indices[i] < k) continue;
        wfec_gf::DotProduct(next, packets, matrix.get() + i * k, k, size_t(size));
        next += size;
    }
    next = restored.get();
    for (int i = 0; i < k; ++i) {
        if (indices[i] < k) continue;
        std::memcpy(packets[i], next, size_t(size));
        next += size;
    }
    return 0;
}

void wfec_free(wfec_code* code) {
    if (code == nullptr || code->magic != Magic(code)) {
        std::fprintf(stderr, "bad parameters to wfec_free\n");
        return;
    }
    std::free(code->enc_matrix);
    std::free(code);
}

}  // namespace avqos_transfer
