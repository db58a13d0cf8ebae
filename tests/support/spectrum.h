// Measuring a rendered tone: its frequency from its zero crossings, and how
// clean it is (the strongest spectral component that is not one of the
// tone's harmonics, against the fundamental).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zv::test {

// Where x rises through zero between samples n - 1 and n, for n from `first`
// (at least 1) up to `to`, interpolated between the two samples.
inline std::vector<double> RisingCrossings(const std::vector<int16_t>& x, size_t first, size_t to) {
  std::vector<double> rises;
  for (size_t n = std::max<size_t>(first, 1); n < std::min(to, x.size()); ++n)
    if (x[n - 1] < 0 && x[n] >= 0) rises.push_back(double(n - 1) + x[n - 1] / double(x[n - 1] - x[n]));
  return rises;
}

// The frequency of a tone whose rising crossings are `rises`, first to last.
inline double CrossingHz(const std::vector<double>& rises, double rate) {
  return double(rises.size() - 1) * rate / (rises.back() - rises.front());
}

inline void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> z = 1;
      for (size_t k = 0; k < len / 2; ++k, z *= w) {
        const auto u = a[i + k], v = a[i + k + len / 2] * z;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

struct Alias {
  double db;    // the strongest non-harmonic component against the fundamental
  double atHz;  // where it lies
};

// Over `count` samples (a power of two) from `from`, Blackman-Harris windowed:
// every bin more than 16 bins from all harmonics of `f0` below Nyquist
// counts as an alias; the strongest bin near a harmonic is the fundamental.
inline Alias StrongestAlias(const std::vector<int16_t>& x, size_t from, size_t count, double f0, double rate) {
  std::vector<std::complex<double>> a(count);
  for (size_t i = 0; i < count; ++i) {
    const double p = 2 * std::numbers::pi * double(i) / double(count);
    a[i] = (0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p)) * x[from + i];
  }
  Fft(a);
  const double binHz = rate / double(count);
  double fundamental = 0, spur = 0, atHz = 0;
  for (size_t b = 0; b < count / 2; ++b) {
    const double f = double(b) * binHz;
    const double nearest = std::max(1.0, std::round(f / f0)) * f0;
    const double magnitude = std::abs(a[b]);
    if (std::abs(f - nearest) <= 16 * binHz) {
      fundamental = std::max(fundamental, magnitude);
    } else if (magnitude > spur) {
      spur = magnitude;
      atHz = f;
    }
  }
  return {20 * std::log10(spur / fundamental), atHz};
}

}  // namespace zv::test
