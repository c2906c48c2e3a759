/*
 * Keeps the smallest and largest sample of each channel per column, at every level, as frames
 * stream in. Add scans only the finest level's columns, carrying the running extremes of the
 * current one in MinL … MaxR; when a column's last frame arrives, Finish stores them and folds
 * them into the coarser column holding it. Current, CurrentEnd and CurrentTouched carry the
 * position between calls, so frames must come in order.
 */
#include "analysis/waveformoverview.h"

#include <algorithm>

namespace {
// Index of the widest level; Finish assumes every coarser width divides this one.
constexpr int Finest = TWaveformOverview::Levels - 1;
}

TWaveformOverview::TWaveformOverview(std::uint64_t totalFrames) : Total(totalFrames) {
  for (int level = 0; level < Levels; ++level) {
    TColumns& c = Columns[static_cast<std::size_t>(level)];
    c.Width = Widths[static_cast<std::size_t>(level)];
    for (auto* v : {&c.MinLeft, &c.MaxLeft, &c.MinRight, &c.MaxRight})
      v->assign(static_cast<std::size_t>(c.Width), 0.0f);
  }
  LastFolded.fill(-1);
  // Filling starts at finest column 0, whose end is frame floor(T / 4096).
  CurrentEnd = ColumnStart(Widths[Finest], 1);
}

std::uint64_t TWaveformOverview::ColumnStart(int width, int column) const {
  return static_cast<std::uint64_t>(column) * Total / static_cast<std::uint64_t>(width);
}

void TWaveformOverview::Add(const double* left, const double* right, std::size_t count) {
  // Keeps Added from passing Total, so surplus frames are dropped.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, Total - Added));
  const int finestWidth = Widths[Finest];
  std::size_t i = 0;
  while (i < count) {
    // Columns without frames of their own (a song shorter than the width) are passed over.
    while (CurrentEnd <= Added && Current < finestWidth - 1) {
      ++Current;
      CurrentEnd = ColumnStart(finestWidth, Current + 1);
    }
    // A run never crosses a column's end, so one call can finish several columns.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count - i, CurrentEnd - Added));
    // The column's first frame seeds the extremes instead of the previous column's values.
    if (!CurrentTouched) {
      MinL = MaxL = left[i];
      MinR = MaxR = right[i];
      CurrentTouched = true;
    }
    double minL = MinL, maxL = MaxL, minR = MinR, maxR = MaxR;
    for (std::size_t j = i; j < i + take; ++j) {
      minL = std::min(minL, left[j]);
      maxL = std::max(maxL, left[j]);
      minR = std::min(minR, right[j]);
      maxR = std::max(maxR, right[j]);
    }
    MinL = minL, MaxL = maxL, MinR = minR, MaxR = maxR;
    Added += take;
    i += take;
    if (Added == CurrentEnd) Finish();
  }
}

void TWaveformOverview::Finish() {
  const auto store = [&](TColumns& c, int at, bool first) {
    const auto k = static_cast<std::size_t>(at);
    const auto minL = static_cast<float>(MinL), maxL = static_cast<float>(MaxL);
    const auto minR = static_cast<float>(MinR), maxR = static_cast<float>(MaxR);
    c.MinLeft[k] = first ? minL : std::min(c.MinLeft[k], minL);
    c.MaxLeft[k] = first ? maxL : std::max(c.MaxLeft[k], maxL);
    c.MinRight[k] = first ? minR : std::min(c.MinRight[k], minR);
    c.MaxRight[k] = first ? maxR : std::max(c.MaxRight[k], maxR);
  };
  // Finished columns come in order, so a coarse column is set by the first of its fine columns
  // that has frames and widened by the rest.
  for (int level = 0; level < Levels; ++level) {
    // Each coarse column spans a whole number of finest columns: at level 0, finest column 4095
    // goes into 4095 / 16 = 255.
    const int at = Current / (Widths[Finest] / Widths[static_cast<std::size_t>(level)]);
    auto& last = LastFolded[static_cast<std::size_t>(level)];
    // On the first fold into a column its zero initial values are overwritten, not min/maxed with.
    store(Columns[static_cast<std::size_t>(level)], at, last != at);
    last = at;
  }
  CurrentTouched = false;
}
