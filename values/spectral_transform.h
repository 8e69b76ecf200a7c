// The fast Fourier transforms of the data vectors on plain arrays: radix-2 decimation in frequency
// with twiddles turned by repeated multiplication, then the bit-reversal permutation; and the real
// transform that packs N samples into N/2 complex values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/complex.h"

namespace spectral {

// 2^floor(log2(count) + 0.5), raised to at least 4; `changed` tells whether that is not the count.
std::size_t TransformLength(std::int64_t count, bool& changed);

// In place on n points (a power of two of at least 2), without scaling: forward e^(-j2πkm/N),
// inverse e^(+j2πkm/N).
void ComplexTransform(CComplex* x, std::size_t n, bool inverse);
// The same transform, its first `count` values (at most n) put in order into out (another array)
// instead of permuted in place, each multiplied by *scale when scale is given; x is overwritten.
void ComplexTransform(CComplex* x, std::size_t n, bool inverse, CComplex* out, std::size_t count,
                      const double* scale);

// The lines 0..n/2 of the n real samples (n a power of two of at least 4), without the division by n;
// lines must hold n/2 + 1 values.
void RealTransform(const double* samples, std::size_t n, CComplex* lines);

} // namespace spectral
