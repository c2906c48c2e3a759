#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

// The stretch of a song the preview repeats for practice, as two marks, A and B, each a share of
// the song (0.0 … 1.0). The user sets them one at a time (keys) or both at once (a drag across the
// waveform); a loop exists only while both are set and B lies far enough after A.
//
// Rules: a mark set past the other one changes places with it, so A is always the earlier; a mark
// set on the other one leaves the loop empty until one of them moves. Clear removes both.
class TLoopMarks {
public:
  void SetA(double position) { Place(A, B, position, true); }
  void SetB(double position) { Place(B, A, position, false); }
  void Set(double a, double b) {
    A = std::clamp(std::min(a, b), 0.0, 1.0);
    B = std::clamp(std::max(a, b), 0.0, 1.0);
  }
  void Clear() { A.reset(), B.reset(); }

  std::optional<double> MarkA() const { return A; }
  std::optional<double> MarkB() const { return B; }
  // The stretch from A to B when both are set and it is at least `shortest` of the song long.
  std::optional<std::pair<double, double>> Range(double shortest) const {
    if (!A || !B || *B - *A < shortest || *B <= *A) return std::nullopt;
    return std::pair{*A, *B};
  }

private:
  // Sets `mark` (A when `isA`); when it lands beyond `other`, the two change places.
  static void Place(std::optional<double>& mark, std::optional<double>& other, double position, bool isA) {
    mark = std::clamp(position, 0.0, 1.0);
    if (other && (isA ? *mark > *other : *mark < *other)) std::swap(mark, other);
  }

  std::optional<double> A, B;
};

// The loop as the preview thread reads it: source frames Begin … End − 1; none when End ≤ Begin.
struct TLoopFrames {
  std::int64_t Begin = 0;
  std::int64_t End = 0;
  bool Active() const { return End > Begin; }
  bool operator==(const TLoopFrames&) const = default;
};

// The frames of a loop given in shares of a song of `frames` frames; the end stays within the song.
inline TLoopFrames LoopFrames(std::pair<double, double> shares, std::uint64_t frames) {
  const auto total = static_cast<double>(frames);
  const auto begin = static_cast<std::int64_t>(std::clamp(shares.first, 0.0, 1.0) * total);
  const auto end = static_cast<std::int64_t>(std::clamp(shares.second, 0.0, 1.0) * total);
  return {begin, end};
}
