/*
 * Implements the process-wide RandomSource with two generators, each behind its own mutex so
 * concurrent draws do not interleave state updates. Picture draws use a 32-bit xorshift seeded
 * lazily on first use. The general generator is a 64-bit Mersenne Twister, seeded from the clock
 * at construction and again on every reseedRandom.
 */
#include "generate/random_source.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <x86intrin.h>
#define QUILLARY_HAVE_TSC 1
#endif

namespace quillary {

namespace {

std::uint32_t seedWord() {
#ifdef QUILLARY_HAVE_TSC
  // Only the low 32 bits of the time-stamp counter are kept.
  return static_cast<std::uint32_t>(__rdtsc());
#else
  return static_cast<std::uint32_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
#endif
}

class ProcessRandom final : public RandomSource {
 public:
  long long drawInRange(long long a, long long b) override {
    std::lock_guard lock(drawMutex_);
    while (drawState_ == 0) drawState_ = seedWord();
    return xorshiftDraw(drawState_, a, b);
  }

  void reseedRandom() override {
    std::lock_guard lock(generalMutex_);
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    general_.seed(static_cast<std::mt19937_64::result_type>(ticks));
  }

  long long randomInRange(long long a, long long b) override {
    std::lock_guard lock(generalMutex_);
    // Ordering the bounds keeps reversed arguments valid.
    std::uniform_int_distribution<long long> dist(std::min(a, b), std::max(a, b));
    return dist(general_);
  }

 private:
  std::mutex drawMutex_;
  std::uint32_t drawState_ = 0;  // lives for the process, seeded on first use
  std::mutex generalMutex_;
  std::mt19937_64 general_{static_cast<std::mt19937_64::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count())};
};

}  // namespace

long long xorshiftDraw(std::uint32_t& state, long long a, long long b) {
  std::uint32_t s = state;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  state = s;
  const long long lo = std::min(a, b);
  const long long hi = std::max(a, b);
  // The span is 32-bit: a range of exactly 2^32 values wraps to 0 and is replaced by 4294967295.
  // Example: a 1, b 6 give span 6 and results 1 to 6.
  std::uint32_t span = static_cast<std::uint32_t>(hi - lo) + 1u;
  if (span == 0) span = 4294967295u;
  return lo + static_cast<long long>(s % span);
}

RandomSource& processRandom() {
  // A function-local static, built once on first call; its initialization is thread-safe by the
  // language.
  static ProcessRandom instance;
  return instance;
}

}  // namespace quillary
