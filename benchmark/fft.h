// The fast Fourier transform the first processor test times.
#pragma once

#include <cstddef>

// Iterative radix-2 transform of n samples (n a power of two, at least 2): bit-reversed input
// order, twiddle factors by recurrence. imagIn may be null (all zero). The inverse transform
// divides by n. The forward transform is X[k] = sum of x[j] exp(+2 pi i j k / n). Does nothing
// when realIn, realOut or imagOut is missing or n is unsuitable.
void FFT(unsigned n, bool inverse, const double* realIn, const double* imagIn, double* realOut, double* imagOut);

// Bits needed for indexes below n (n a power of two), and index with its lowest bits reversed.
unsigned BitsForCount(unsigned n);
unsigned ReverseBits(unsigned index, unsigned bits);
