// The detector's real FFT: a window, then a forward transform of N real samples in place, packed
// as element 0 = DC, element 1 = Nyquist, elements 2k and 2k+1 = real and imaginary part of bin
// k (0 < k < N/2); then the magnitudes k = 0 ... N/2-1, where magnitude 0 joins the DC and Nyquist
// terms (sqrt(DC^2 + Nyquist^2)). The transform runs as an N/2-point complex FFT followed by the
// split into the real spectrum.
#pragma once

struct HowlDectorFFT {
    int n = 0;              // size; 0 when the object is unusable
    int half = 0;           // n / 2
    int* bitrev = nullptr;  // bit reversal of the n/2-point complex transform
    double* cosTable = nullptr;  // cos(2*pi*k/n), then sin(2*pi*k/n), k < n/2
    double* data = nullptr;      // n values, transformed in place
    double* magnitude = nullptr; // n/2 values
    double* window = nullptr;    // n values
    int windowType = 0;
};

// Window types: 2 Hamming, 3 Hann, 4 triangular over N-1, 5 triangular over N, any other
// rectangular (all 1).
enum { kHowlWindowRect = 1, kHowlWindowHamming = 2, kHowlWindowHann = 3, kHowlWindowTriangle = 4,
       kHowlWindowTriangleN = 5 };

// Sizes a power of two from 2 up to 16384; any other size leaves the object unusable (n = 0) and
// answers -1. Reopening an object first gives its tables back.
int OpenHowlFFT(HowlDectorFFT* fft, int size, int windowType);
// Windows `data` and transforms it forward (direction 1) in place, then fills `magnitude`. 0, or
// -1 for an unusable object or another direction (nothing is changed then).
int HowlFFTProcess(HowlDectorFFT* fft, int direction);
// Gives the tables back; the object is unusable afterwards. Harmless on a closed object.
void CloseHowlFFT(HowlDectorFFT* fft);
