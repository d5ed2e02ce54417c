#pragma once
// The two random generators of generation:
// - the picture draw generator (`drawInRange`), a 32-bit xorshift whose state is
//   seeded once per process from the processor's time-stamp counter;
// - the general generator (`reseedRandom`, `randomInRange`), reseeded from a
//   high-resolution clock before the draws that ask for it.
// Jobs reach both through RandomSource so tests can script every draw.
#include <cstdint>

namespace quillary {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Uniform whole number from min(a, b) to max(a, b), both included: picture draws.
  virtual long long drawInRange(long long a, long long b) = 0;
  // The general generator.
  virtual void reseedRandom() = 0;
  virtual long long randomInRange(long long a, long long b) = 0;
};

// The process-wide generators (thread-safe).
RandomSource& processRandom();

// One xorshift step over a given state, as drawInRange uses it (exposed for tests):
// advances state and returns lo + (s mod span) on unsigned 32-bit values.
long long xorshiftDraw(std::uint32_t& state, long long a, long long b);

}  // namespace quillary
