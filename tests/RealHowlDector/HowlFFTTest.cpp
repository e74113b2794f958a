#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "RealHowlDector/src/HowlDectorFFT.h"
#include "RealHowlDector/src/HowlDectorHeap.h"

namespace {

double ReferenceWindow(int type, int i, int n) {
    const double twoPi = 6.28318530718, last = n - 1;
    switch (type) {
        case 2: return 0.54 - 0.46 * std::cos(twoPi * i / last);
        case 3: return 0.5 * (1 - std::cos(twoPi * i / last));
        case 4: return 2 / last * (last / 2 - std::fabs(i - last / 2));
        case 5: return 2.0 / n * (n / 2.0 - std::fabs(i - last / 2));
        default: return 1;
    }
}

struct FftCase {
    int size;
    int window;
    double firstWeight;  // w(0)
};

TEST(HowlFFT, PackedSpectrumAndMagnitudesEqualADirectDft) {
    const FftCase cases[] = {{512, 2, 0.08}, {256, 2, 0.08}, {64, 3, 0.0}, {32, 4, 0.0},
                             {16, 5, 1.0 / 16}, {8, 1, 1.0}, {4, 7, 1.0}, {2, 0, 1.0}};
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-20000, 20000);
    for (const FftCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " window " << c.window);
        HowlDectorFFT fft;
        ASSERT_EQ(OpenHowlFFT(&fft, c.size, c.window), 0);
        ASSERT_EQ(fft.n, c.size);
        EXPECT_NEAR(fft.window[0], c.firstWeight, 1e-12);
        const int n = c.size, half = n / 2;
        std::vector<double> x(static_cast<size_t>(n));
        for (double& v : x) v = u(gen);
        x[0] = 30000;  // a large DC and Nyquist term, so that magnitude 0 shows how they are joined
        for (int i = 0; i < n; ++i) fft.data[i] = x[size_t(i)];
        ASSERT_EQ(HowlFFTProcess(&fft, 1), 0);

        std::vector<std::complex<double>> ref(size_t(half + 1));
        for (int k = 0; k <= half; ++k) {
            for (int i = 0; i < n; ++i)
                ref[size_t(k)] += x[size_t(i)] * ReferenceWindow(c.window, i, n) * std::polar(1.0, -2 * M_PI * k * i / n);
        }
        double peak = 0;
        for (auto& v : ref) peak = std::max(peak, std::abs(v));
        auto close = [&](double got, double want) {
            EXPECT_NEAR(got, want, 1e-6 * std::max(std::fabs(want), 1e-3 * peak));
        };
        close(fft.data[0], ref[0].real());
        close(fft.data[1], ref[size_t(half)].real());
        for (int k = 1; k < half; ++k) {
            close(fft.data[2 * k], ref[size_t(k)].real());
            close(fft.data[2 * k + 1], ref[size_t(k)].imag());
        }
        close(fft.magnitude[0], std::hypot(ref[0].real(), ref[size_t(half)].real()));
        for (int k = 1; k < half; ++k) close(fft.magnitude[k], std::abs(ref[size_t(k)]));
        CloseHowlFFT(&fft);
        EXPECT_EQ(fft.n, 0);
        CloseHowlFFT(&fft);  // harmless twice
    }
}

TEST(HowlFFT, OtherSizesAndDirectionsLeaveEverythingAlone) {
    for (int size : {0, 1, -8, 100, 32768, 65536}) {
        SCOPED_TRACE(size);
        HowlDectorFFT fft;
        EXPECT_EQ(OpenHowlFFT(&fft, size, 2), -1);
        EXPECT_EQ(fft.n, 0);
        EXPECT_EQ(fft.data, nullptr);
        EXPECT_EQ(HowlFFTProcess(&fft, 1), -1);
    }
    HowlDectorFFT fft;
    ASSERT_EQ(OpenHowlFFT(&fft, 16384, 2), 0);   // the largest size
    ASSERT_EQ(OpenHowlFFT(&fft, 8, 1), 0);       // reopened smaller
    for (int i = 0; i < 8; ++i) fft.data[i] = i + 1;
    EXPECT_EQ(HowlFFTProcess(&fft, -1), -1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fft.data[i], i + 1);
    EXPECT_EQ(HowlFFTProcess(nullptr, 1), -1);
    CloseHowlFFT(&fft);
}

TEST(HowlDectorHeap, BlocksAreZeroedAlignedAndBoundedByTheArena) {
    HowlDectorHeap_Open();
    EXPECT_EQ(HowlDectorHeap_malloc(0, 16, 16), nullptr);   // bit 0 of the flags is required
    auto* a = static_cast<unsigned char*>(HowlDectorHeap_malloc(1, 3, 16));
    ASSERT_NE(a, nullptr);
    a[0] = a[1] = a[2] = 0xAB;
    auto* b = static_cast<unsigned char*>(HowlDectorHeap_malloc(1, 40, 16));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(HowlDectorHeap_Used(), 56u);
    // The rest of the arena fits exactly; one byte more does not.
    EXPECT_EQ(HowlDectorHeap_malloc(1, kHowlDectorHeapBytes - 64 + 1, 16), nullptr);
    EXPECT_NE(HowlDectorHeap_malloc(1, kHowlDectorHeapBytes - 64, 16), nullptr);
    EXPECT_EQ(HowlDectorHeap_malloc(1, 1, 1), nullptr);
    EXPECT_EQ(HowlDectorHeap_malloc(1, SIZE_MAX, 16), nullptr);
    // Opening again hands the same memory out, zeroed.
    HowlDectorHeap_Open();
    auto* again = static_cast<unsigned char*>(HowlDectorHeap_malloc(1, 3, 16));
    EXPECT_EQ(again, a);
    EXPECT_EQ(again[0], 0);
    HowlDectorHeap_Open();
}

}  // namespace
