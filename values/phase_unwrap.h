// Unwrapping a sequence of phases in place.
#pragma once

#include <cstdint>

// For i = 1..n-1 in order: when p[i] + 2π lies nearer to p[i-1] than p[i] does, 2π is added to p[i] and
// to every later value; otherwise, when p[i] - 2π does, it is taken from them. Each correction reaches
// each value as its own rounded addition, so the values are those of the walk made literally, bit for
// bit, without its quadratic time.
void UnwrapPhases(double* p, std::int32_t n);
