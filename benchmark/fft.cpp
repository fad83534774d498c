// Radix-2 Cooley-Tukey transform: samples are placed in bit-reversed order, then combined in
// blocks of 2, 4, 8 ... n. The twiddle factors come from the second-order recurrence
// w(k) = 2 cos(d) w(k-1) - w(k-2), so each block needs only four sin/cos calls.
#include "fft.h"

#include <cmath>
#include <numbers>

// Zero and one are rejected, so every accepted count has at least one butterfly stage.
static bool IsPowerOfTwo(unsigned n) { return n >= 2 && (n & (n - 1)) == 0; }

// Finds the smallest bits with 1 << bits at least n: n = 8 gives 3.
unsigned BitsForCount(unsigned n)
{
    unsigned bits = 0;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}

// Moves the low bit of index into reversed, bits times: index 1 with 3 bits gives binary 100, that
// is 4.
unsigned ReverseBits(unsigned index, unsigned bits)
{
    unsigned reversed = 0;
    for (unsigned i = 0; i < bits; ++i) {
        reversed = (reversed << 1) | (index & 1);
        index >>= 1;
    }
    return reversed;
}

void FFT(unsigned n, bool inverse, const double* realIn, const double* imagIn, double* realOut, double* imagOut)
{
    if (!realIn || !realOut || !imagOut || !IsPowerOfTwo(n))
        return;

    const unsigned bits = BitsForCount(n);
    for (unsigned i = 0; i < n; ++i) {
        // Each sample goes to its bit-reversed slot, so the stages below combine the outputs in
        // place.
        const unsigned j = ReverseBits(i, bits);
        realOut[j] = realIn[i];
        imagOut[j] = imagIn ? imagIn[i] : 0.0;
    }

    const double angleNumerator = inverse ? -2.0 * std::numbers::pi : 2.0 * std::numbers::pi;
    // blockEnd is half the current block: the distance from j to its partner k.
    unsigned blockEnd = 1;
    for (unsigned blockSize = 2; blockSize <= n; blockSize <<= 1) {
        // Forward delta is +2 pi / blockSize, giving the exp(+i...) sign of the forward transform.
        const double delta = angleNumerator / blockSize;
        const double sm2 = std::sin(-2 * delta);
        const double sm1 = std::sin(-delta);
        const double cm2 = std::cos(-2 * delta);
        const double cm1 = std::cos(-delta);
        const double w = 2 * cm1;
        for (unsigned i = 0; i < n; i += blockSize) {
            // Seeding with the angles -2 delta and -delta makes the first output cos 0 = 1 and sin
            // 0 = 0, so step m yields cos(m delta) and sin(m delta).
            double ar2 = cm2, ar1 = cm1, ai2 = sm2, ai1 = sm1;
            for (unsigned m = 0; m < blockEnd; ++m) {
                const unsigned j = i + m;
                const unsigned k = j + blockEnd;
                const double ar0 = w * ar1 - ar2;
                ar2 = ar1;
                ar1 = ar0;
                const double ai0 = w * ai1 - ai2;
                ai2 = ai1;
                ai1 = ai0;
                // The twiddle times the partner's value; j keeps the sum and k the difference.
                const double tr = ar0 * realOut[k] - ai0 * imagOut[k];
                const double ti = ar0 * imagOut[k] + ai0 * realOut[k];
                realOut[k] = realOut[j] - tr;
                imagOut[k] = imagOut[j] - ti;
                realOut[j] += tr;
                imagOut[j] += ti;
            }
        }
        blockEnd = blockSize;
    }

    if (inverse) {
        for (unsigned i = 0; i < n; ++i) {
            realOut[i] /= n;
            imagOut[i] /= n;
        }
    }
}
