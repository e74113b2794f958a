#include "RealHowlDector/src/HowlDectorFFT.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kTwoPi = 6.28318530718;

double WindowValue(int type, int i, int n) {
    const double last = n - 1;
    switch (type) {
        case kHowlWindowHamming: return 0.54 - 0.46 * std::cos(kTwoPi * i / last);
        case kHowlWindowHann: return 0.5 * (1.0 - std::cos(kTwoPi * i / last));
        case kHowlWindowTriangle: return 2.0 / last * (last / 2.0 - std::fabs(i - last / 2.0));
        case kHowlWindowTriangleN: return 2.0 / n * (n / 2.0 - std::fabs(i - last / 2.0));
        default: return 1.0;
    }
}

bool Usable(const HowlDectorFFT* fft) { return fft != nullptr && fft->n != 0; }

// In-place radix-2 complex FFT of m points stored as (re, im) pairs in z; twiddle j of the m-point
// transform is exp(-2*pi*i*j/m) = table entry 2j of the n-point table (n = 2m).
void ComplexForward(HowlDectorFFT* fft, double* z) {
    const int m = fft->half;
    for (int i = 0; i < m; ++i) {
        const int j = fft->bitrev[i];
        if (j > i) {
            std::swap(z[2 * i], z[2 * j]);
            std::swap(z[2 * i + 1], z[2 * j + 1]);
        }
    }
    const double* cosT = fft->cosTable;
    const double* sinT = fft->cosTable + fft->half;
    for (int len = 2; len <= m; len <<= 1) {
        const int step = (2 * m) / len;  // table stride for exp(-2*pi*i*k/len)
        const int halfLen = len / 2;
        for (int start = 0; start < m; start += len) {
            for (int k = 0; k < halfLen; ++k) {
                const double wr = cosT[k * step];
                const double wi = -sinT[k * step];
                double* a = z + 2 * (start + k);
                double* b = z + 2 * (start + k + halfLen);
                const double tr = b[0] * wr - b[1] * wi;
                const double ti = b[0] * wi + b[1] * wr;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
        }
    }
}

}  // namespace

int OpenHowlFFT(HowlDectorFFT* fft, int size, int windowType) {
    if (fft == nullptr) return -1;
    CloseHowlFFT(fft);
    if (size < 2 || size >= 32767 || (size & (size - 1)) != 0) return -1;
    const int half = size / 2;
    int* bitrev = static_cast<int*>(std::calloc(size_t(half), sizeof(int)));
    double* table = static_cast<double*>(std::calloc(size_t(2 * half), sizeof(double)));
    double* data = static_cast<double*>(std::calloc(size_t(size), sizeof(double)));
    double* magnitude = static_cast<double*>(std::calloc(size_t(half), sizeof(double)));
    double* window = static_cast<double*>(std::calloc(size_t(size), sizeof(double)));
    if (!bitrev || !table || !data || !magnitude || !window) {
        std::free(bitrev);
        std::free(table);
        std::free(data);
        std::free(magnitude);
        std::free(window);
        return -1;
    }
    int bits = 0;
    while ((1 << bits) < half) ++bits;
    for (int i = 0; i < half; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        bitrev[i] = r;
    }
    for (int k = 0; k < half; ++k) {
        table[k] = std::cos(2.0 * M_PI * k / size);
        table[half + k] = std::sin(2.0 * M_PI * k / size);
    }
    for (int i = 0; i < size; ++i) window[i] = WindowValue(windowType, i, size);
    fft->n = size;
    fft->half = half;
    fft->bitrev = bitrev;
    fft->cosTable = table;
    fft->data = data;
    fft->magnitude = magnitude;
    fft->window = window;
    fft->windowType = windowType;
    return 0;
}

int HowlFFTProcess(HowlDectorFFT* fft, int direction) {
    if (!Usable(fft) || direction != 1) return -1;
    const int n = fft->n;
    const int m = fft->half;
    double* x = fft->data;
    for (int i = 0; i < n; ++i) x[i] *= fft->window[i];

    // Even samples as real parts, odd ones as imaginary parts: Z = FFT_m(x[2j] + i x[2j+1]).
    ComplexForward(fft, x);

    // X[k] = (Z[k] + conj(Z[m-k])) / 2 - i/2 * W^k * (Z[k] - conj(Z[m-k])), W = exp(-2*pi*i/n).
    const double z0r = x[0], z0i = x[1];
    const double* cosT = fft->cosTable;
    const double* sinT = fft->cosTable + m;
    for (int k = 1; k <= m / 2; ++k) {
        const int j = m - k;
        const double ar = x[2 * k], ai = x[2 * k + 1];
        const double br = x[2 * j], bi = x[2 * j + 1];
        // Even part E = (Z[k] + conj(Z[j])) / 2, odd part O = (Z[k] - conj(Z[j])) / 2.
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double orr = 0.5 * (ar - br), oi = 0.5 * (ai + bi);
        // -i * W^k * O with W^k = (c, -s).
        const double c = cosT[k], s = sinT[k];
        const double wr = orr * c + oi * s;   // Re(W^k O)
        const double wi = oi * c - orr * s;   // Im(W^k O)
        x[2 * k] = er + wi;
        x[2 * k + 1] = ei - wr;
        if (j != k) {
            // X[j] = conj(E) - i * W^j * conj(O), with W^j = -conj(W^k) (since W^m = -1).
            x[2 * j] = er - wi;
            x[2 * j + 1] = -ei - wr;
        }
    }
    x[0] = z0r + z0i;  // DC
    x[1] = z0r - z0i;  // Nyquist
    for (int k = 0; k < m; ++k) fft->magnitude[k] = std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
    return 0;
}

void CloseHowlFFT(HowlDectorFFT* fft) {
    if (fft == nullptr) return;
    std::free(fft->bitrev);
    std::free(fft->cosTable);
    std::free(fft->data);
    std::free(fft->magnitude);
    std::free(fft->window);
    *fft = HowlDectorFFT{};
}
