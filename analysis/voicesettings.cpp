#include "analysis/voicesettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

// How the voice is found and the settings chosen.
//
// Two-channel demixing by spatial cues rests on one observation: in a short-time spectrum most
// bins are dominated by one source, so a bin shows that source's level difference and phase
// difference between the channels, and an energy-weighted histogram of those two differences has
// a peak for each source, with a width set by how much the other sources leak into its bins.
// Histogram-based demixing finds its sources as those peaks and gives each bin to the nearest
// one; panning-based separation does the same along the level axis alone and keeps a band of
// directions around the chosen peak, whose width trades the leakage of neighbours against the
// loss of the source's own bins. A vocal mode here is that band: a rectangle of half-widths A
// (dB) and P (degrees) around the point that balance and phase correction move to the centre,
// with a gain inside it that is deepest in the middle.
//
// 1. The histogram is smoothed a little (±0.2 dB, ±2°) and a background is drawn under it:
//    repeated wide smoothing of the smaller of the histogram and the previous background, which
//    sinks under narrow peaks and follows broad spreads. Diffuse accompaniment (reverberation,
//    wide pads, decorrelated parts) lands in the background; a panned source stands out as excess.
// 2. The voice is the highest excess within reach of the controls (phase difference within ±90°,
//    level difference within ±20 dB), weighed by a mild preference for the centre (a source 12 dB
//    or 60° off counts half), which settles near ties in favour of where voices are mixed. Its
//    centre is the excess-weighted mean of the cells around the peak.
// 3. The voice's part of each cell: the excess, cut so that it never rises on the way out from
//    the peak (the cluster reconstructed from its peak), and none in cells nearer another
//    standing-out peak of the excess than the voice's (the nearest-peak rule of histogram
//    demixing), so an instrument beside the voice stays accompaniment. The rest of each cell is
//    accompaniment.
// 4. The voice is aimed at only where the histogram can tell it apart. A cluster that holds less
//    than 25 % of the band's energy is as likely a panned instrument or a heap of the
//    accompaniment as the voice; one within an ellipse of 2 dB and 20° around the centre sits
//    where the defaults already aim, and its width cannot be told from that of the band's own
//    centre (bass, drums, centred parts and their reverberation). Either way the defaults stay.
// 5. Otherwise balance and correction move the cluster's centre (as the 4096-sample view sees it)
//    to the controls' centre, with tolerances of 2.0 dB and 16° at 4096 samples, which follow a
//    voice that changes as fast as speech and keep the window off the accompaniment around it.
// 6. How sure the suggestion is: high for a voice at least 1.5 times the ellipse off the centre
//    whose cluster holds at least 30 % of the band's energy, medium for the other aimed ones, low
//    where the defaults stay. A cluster is narrow (in the few words beside the suggestion) when its
//    spreads are within 1 dB and 8°, as a dry placed voice's are.
//
// These rules and constants were chosen on the tuning set of bench/run-heldout.sh (112 mixes),
// where each earned its place: without the share limit the worst mix fell 6.4 dB below the
// defaults, without the ellipse 2.5 dB, with the ellipse halved 1.4 dB (against 0.5 dB with
// both); the defaults' tolerances or 16384 samples fell further below the defaults and gained
// less on average. Choosing the tolerances by scoring every pair on a reading of the voice's part
// of each cell, with a frame length chosen by the sharpness of the voice's peak, comes closer to a
// grid search but falls up to 6.7 dB below the defaults, and below them on a fifth of those mixes.
//
// Sign conventions (tested on synthetic mixes): a cluster at level difference x dB wants
// Balance = 10^(−x/20), i.e. bar position 100 / (1 + 10^(−x/20)), above 50 for a voice louder on
// the left; a cluster at phase difference δ wants the correction −δ/2.

namespace {

constexpr int Columns = TStereoHistogram::Columns;
constexpr int Rows = TStereoHistogram::Rows;
using TGrid = std::vector<double>;  // Rows × Columns, row by row as the histogram

constexpr double StepDb = TStereoHistogram::LevelStepDb;
// A cluster whose share of the band's energy is below this is taken for noise in the histogram.
constexpr double MinimumShare = 0.01;
// Half-width of the smoothing that draws the background, in cells (0.1 dB and 1° each).
constexpr int Background = 15;
// The least share of the band's energy a cluster aimed at holds, and the ellipse around the centre
// within which the defaults stay (step 4).
constexpr double AimedShare = 0.25;
constexpr double CentreDb = 2.0;
constexpr double CentreDegrees = 20.0;
// The tolerances and frame length of an aimed suggestion (step 5).
constexpr double AimedToleranceDb = 2.0;
constexpr int AimedToleranceDegrees = 16;
constexpr int AimedFrameLength = 4096;
// Step 6: a high confidence's distance off the centre (in units of the ellipse) and share; the
// spreads of a narrow cluster.
constexpr double HighOffCentre = 1.5;
constexpr double HighShare = 0.3;
constexpr double NarrowDb = 1.0;
constexpr double NarrowDegrees = 8.0;

std::size_t At(int column, int row) { return static_cast<std::size_t>(row) * Columns + column; }
int WrapRow(int row) { return ((row % Rows) + Rows) % Rows; }
// Rows apart on the circle of phases.
int RowDistance(int a, int b) {
  const int d = std::abs(a - b) % Rows;
  return std::min(d, Rows - d);
}
// The phase difference δ folded into −180 … 180.
double WrapDegrees(double degrees) { return std::remainder(degrees, 360.0); }

// One pass of a moving average of 2h + 1 cells along the level axis (the edges average what they
// have) and then along the phase axis (which is a circle).
void BoxBlur(TGrid& grid, TGrid& scratch, int hColumns, int hRows) {
  for (int r = 0; r < Rows; ++r) {
    const double* in = grid.data() + At(0, r);
    double* out = scratch.data() + At(0, r);
    double sum = 0.0;
    int lo = 0, hi = -1;
    for (int c = 0; c < Columns; ++c) {
      while (hi < std::min(Columns - 1, c + hColumns)) sum += in[++hi];
      while (lo < c - hColumns) sum -= in[lo++];
      out[c] = sum / (hi - lo + 1);
    }
  }
  // Along the phase axis row by row, a whole row of running sums at a time.
  const double width = 2.0 * hRows + 1.0;
  std::vector<double> sum(Columns, 0.0);
  for (int k = -hRows; k <= hRows; ++k) {
    const double* row = scratch.data() + At(0, WrapRow(k));
    for (int c = 0; c < Columns; ++c) sum[static_cast<std::size_t>(c)] += row[c];
  }
  for (int r = 0; r < Rows; ++r) {
    double* out = grid.data() + At(0, r);
    const double* in = scratch.data() + At(0, WrapRow(r + hRows + 1));
    const double* gone = scratch.data() + At(0, WrapRow(r - hRows));
    for (int c = 0; c < Columns; ++c) {
      out[c] = sum[static_cast<std::size_t>(c)] / width;
      sum[static_cast<std::size_t>(c)] += in[c] - gone[c];
    }
  }
}

void Smooth(TGrid& grid, TGrid& scratch, int hColumns, int hRows, int passes) {
  for (int i = 0; i < passes; ++i) BoxBlur(grid, scratch, hColumns, hRows);
}

// The cluster and each cell's voice share, from one histogram.
struct TModel {
  TVoiceCluster Cluster;
  int PeakColumn = 0, PeakRow = 0;
  TGrid Voice;  // the voice's energy of each cell (of the raw histogram)
  double VoiceEnergy = 0.0;
  double Total = 0.0;
};

// The half-width described at TVoiceCluster::PeakHalfWidth, of `grid` around (column, row): each
// axis's the mean of its two sides.
double PeakHalfWidth(const TGrid& grid, int column, int row) {
  const double half = 0.5 * grid[At(column, row)];
  double columns = 0.0, rows = 0.0;
  for (const int side : {-1, 1}) {
    int d = 1;
    while (d < Columns && column + side * d >= 0 && column + side * d < Columns &&
           grid[At(column + side * d, row)] > half)
      ++d;
    columns += d / 2.0;
    d = 1;
    while (d < Rows / 2 && grid[At(column, WrapRow(row + side * d))] > half) ++d;
    rows += d / 2.0;
  }
  return std::max(columns, rows);
}

// Local maxima of the excess, other than the voice's peak, that stand out: the largest within
// ±1 dB and ±10° and at least 2 % of the voice peak's height (at a ±0.5 dB, ±5° smoothing).
// Uses scratch.
std::vector<std::pair<int, int>> OtherPeaks(const TGrid& excess, int peakColumn, int peakRow, TGrid& scratch) {
  TGrid wide = excess;
  Smooth(wide, scratch, 5, 5, 2);
  const double floor = 0.02 * wide[At(peakColumn, peakRow)];
  // A cell above the floor is a peak when no cell within ±10 cells along either axis (a square)
  // is larger; few cells clear the floor, so each is checked against its square directly.
  constexpr int Reach = 10;
  const auto largestAround = [&](int c, int r, double x) {
    for (int dr = -Reach; dr <= Reach; ++dr) {
      const double* row = wide.data() + At(0, WrapRow(r + dr));
      for (int cc = std::max(0, c - Reach); cc <= std::min(Columns - 1, c + Reach); ++cc) {
        if (row[cc] > x) return false;
      }
    }
    return true;
  };
  std::vector<std::pair<int, int>> peaks;
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < Columns; ++c) {
      const double x = wide[At(c, r)];
      if (!(x >= floor)) continue;
      if (std::abs(c - peakColumn) <= Reach && RowDistance(r, peakRow) <= Reach) continue;
      if (largestAround(c, r, x)) peaks.emplace_back(c, r);
    }
  }
  return peaks;
}

// Steps 1 to 3 above, with the background drawn at half-width `backgroundWidth` cells.
TModel BuildModel(const TStereoHistogram& histogram, int backgroundWidth) {
  TModel m;
  m.Total = histogram.TotalEnergy();
  m.Voice.assign(static_cast<std::size_t>(Columns) * Rows, 0.0);
  if (!(m.Total > 0.0)) return m;

  // 1. Smoothing, background, excess.
  const TGrid& raw = histogram.AllCells();
  TGrid scratch(raw.size());
  TGrid smooth = raw;
  Smooth(smooth, scratch, 2, 2, 2);
  TGrid background = smooth;
  Smooth(background, scratch, backgroundWidth, backgroundWidth, 3);
  for (int i = 0; i < 5; ++i) {
    for (std::size_t k = 0; k < background.size(); ++k) background[k] = std::min(background[k], smooth[k]);
    Smooth(background, scratch, backgroundWidth, backgroundWidth, 3);
  }
  TGrid excess(raw.size());
  for (std::size_t k = 0; k < excess.size(); ++k) excess[k] = std::max(0.0, smooth[k] - background[k]);

  // 2. The peak within reach, with the mild preference for the centre, and the centre itself.
  double best = 0.0;
  for (int r = 0; r < Rows; ++r) {
    const double phase = TStereoHistogram::RowPhase(r);
    if (std::fabs(phase) > 90.0) continue;
    for (int c = 0; c < Columns; ++c) {
      const double level = TStereoHistogram::ColumnLevel(c);
      if (std::fabs(level) > 20.0) continue;
      const double score = excess[At(c, r)] / (1.0 + (level / 12.0) * (level / 12.0) + (phase / 60.0) * (phase / 60.0));
      if (score > best) {
        best = score;
        m.PeakColumn = c;
        m.PeakRow = r;
      }
    }
  }
  if (!(best > 0.0)) return m;
  double sumW = 0.0, sumL = 0.0, sumP = 0.0;
  for (int dc = -5; dc <= 5; ++dc) {
    const int c = m.PeakColumn + dc;
    if (c < 0 || c >= Columns) continue;
    for (int dr = -5; dr <= 5; ++dr) {
      const double w = excess[At(c, WrapRow(m.PeakRow + dr))];
      sumW += w;
      sumL += w * TStereoHistogram::ColumnLevel(c);
      sumP += w * (TStereoHistogram::RowPhase(m.PeakRow) + dr * TStereoHistogram::PhaseStepDegrees);
    }
  }
  TVoiceCluster& v = m.Cluster;
  v.PeakHalfWidth = PeakHalfWidth(smooth, m.PeakColumn, m.PeakRow);
  v.PeakShare = smooth[At(m.PeakColumn, m.PeakRow)] / m.Total;
  v.LevelDb = sumL / sumW;
  v.PhaseDegrees = WrapDegrees(sumP / sumW);

  // 3. The cluster, grown out from the peak through the four quadrants: a cell takes the smaller
  // of its excess and the largest value of its inward neighbours, so it never rises outward.
  constexpr int ReachColumns = 80;  // 8 dB
  constexpr int ReachRows = 90;     // 90°
  TGrid cluster(raw.size(), 0.0);
  cluster[At(m.PeakColumn, m.PeakRow)] = excess[At(m.PeakColumn, m.PeakRow)];
  for (const int sc : {-1, 1}) {
    for (const int sr : {-1, 1}) {
      for (int dc = 0; dc <= ReachColumns; ++dc) {
        const int c = m.PeakColumn + sc * dc;
        if (c < 0 || c >= Columns) break;
        for (int dr = 0; dr <= ReachRows; ++dr) {
          if (dc == 0 && dr == 0) continue;
          const int r = WrapRow(m.PeakRow + sr * dr);
          double inward = 0.0;
          if (dc > 0) inward = std::max(inward, cluster[At(c - sc, r)]);
          if (dr > 0) inward = std::max(inward, cluster[At(c, WrapRow(r - sr))]);
          if (dc > 0 && dr > 0) inward = std::max(inward, cluster[At(c - sc, WrapRow(r - sr))]);
          cluster[At(c, r)] = std::max(cluster[At(c, r)], std::min(excess[At(c, r)], inward));
        }
      }
    }
  }
  // Cells nearer another source's peak than the voice's are that source's (1 dB counted as 10°).
  const auto distance = [](int c1, int r1, int c2, int r2) {
    const double dl = (c1 - c2) * StepDb, dp = RowDistance(r1, r2) / 10.0;
    return dl * dl + dp * dp;
  };
  const auto others = OtherPeaks(excess, m.PeakColumn, m.PeakRow, scratch);
  for (int r = 0; r < Rows && !others.empty(); ++r) {
    for (int c = 0; c < Columns; ++c) {
      if (!(cluster[At(c, r)] > 0.0)) continue;
      const double mine = distance(c, r, m.PeakColumn, m.PeakRow);
      for (const auto& [oc, orow] : others) {
        if (distance(c, r, oc, orow) < mine) {
          cluster[At(c, r)] = 0.0;
          break;
        }
      }
    }
  }

  // Each cell's voice energy: its share of the smoothed cell applied to the raw one.
  double l2 = 0.0, p2 = 0.0;
  for (int r = 0; r < Rows; ++r) {
    const double dp = WrapDegrees(TStereoHistogram::RowPhase(r) - v.PhaseDegrees);
    for (int c = 0; c < Columns; ++c) {
      const std::size_t k = At(c, r);
      if (!(cluster[k] > 0.0) || !(smooth[k] > 0.0)) continue;
      const double e = raw[k] * std::min(1.0, cluster[k] / smooth[k]);
      m.Voice[k] = e;
      m.VoiceEnergy += e;
      const double dl = TStereoHistogram::ColumnLevel(c) - v.LevelDb;
      l2 += e * dl * dl;
      p2 += e * dp * dp;
    }
  }
  if (m.VoiceEnergy > 0.0) {
    v.LevelSpreadDb = std::sqrt(l2 / m.VoiceEnergy);
    v.PhaseSpreadDegrees = std::sqrt(p2 / m.VoiceEnergy);
  }
  v.Share = m.VoiceEnergy / m.Total;
  v.Found = v.Share >= MinimumShare;
  return m;
}

int ClampPosition(long p) { return static_cast<int>(std::clamp(p, 1L, 99L)); }
int ClampCorrection(long c) { return static_cast<int>(std::clamp(c, -45L, 45L)); }

}  // namespace

TVoiceCluster LocateVoice(const TStereoHistogram& histogram) { return BuildModel(histogram, Background).Cluster; }

TVoiceSuggestion SuggestVoiceSettings(const std::vector<TViewHistogram>& histograms) {
  TVoiceSuggestion s;
  if (histograms.empty()) return s;
  // The voice as the view nearest the aimed frame length sees it (step 5).
  const TViewHistogram* view = &histograms.front();
  const auto gap = [](const TViewHistogram& v) {
    return std::abs(std::log2(static_cast<double>(v.View.FrameLength) / AimedFrameLength));
  };
  for (const auto& h : histograms) {
    if (gap(h) < gap(*view)) view = &h;
  }
  s.Voice = LocateVoice(view->Histogram);
  const TVoiceCluster& v = s.Voice;
  s.Narrow = v.Found && v.LevelSpreadDb <= NarrowDb && v.PhaseSpreadDegrees <= NarrowDegrees;
  // Step 4: too faint to aim at, or where the defaults aim (off is the distance from the centre in
  // units of the ellipse).
  if (!v.Found || v.Share < AimedShare) return s;
  const double l = v.LevelDb / CentreDb, d = v.PhaseDegrees / CentreDegrees;
  const double off = std::sqrt(l * l + d * d);
  if (off <= 1.0) {
    s.Basis = TSuggestionBasis::Centred;
    return s;
  }
  // Step 5: aimed at the cluster's centre.
  s.Basis = TSuggestionBasis::Aimed;
  s.Settings.BalancePosition = ClampPosition(std::lround(100.0 / (1.0 + std::pow(10.0, -v.LevelDb / 20.0))));
  s.Settings.PhaseCorrectionDegrees = ClampCorrection(std::lround(-v.PhaseDegrees / 2.0));
  s.Settings.AmpToleranceDb = AimedToleranceDb;
  s.Settings.PhaseToleranceDegrees = AimedToleranceDegrees;
  s.Settings.FrameLength = view->View.FrameLength;
  // Step 6.
  s.Confidence = off >= HighOffCentre && v.Share >= HighShare ? TSuggestionConfidence::High
                                                              : TSuggestionConfidence::Medium;
  return s;
}

TFieldPoint AimOf(const TVoiceSettings& settings) {
  return {-20.0 * std::log10(settings.Balance()), -2.0 * settings.PhaseCorrectionDegrees};
}

TSuggestionSummary Summarise(const TVoiceSuggestion& suggestion) {
  TSuggestionSummary s;
  s.Basis = suggestion.Basis;
  s.Confidence = suggestion.Confidence;
  s.Narrow = suggestion.Narrow;
  const TVoiceCluster& v = suggestion.Voice;
  s.LevelDb = std::round(std::fabs(v.LevelDb) * 10.0) / 10.0;
  s.Left = v.LevelDb > 0.0;
  const auto phase = static_cast<int>(std::lround(v.PhaseDegrees));
  s.PhaseDegrees = std::abs(phase) >= 3 ? phase : 0;
  return s;
}

const char* ConfidenceName(TSuggestionConfidence confidence) {
  switch (confidence) {
    case TSuggestionConfidence::Low: return "low";
    case TSuggestionConfidence::Medium: return "medium";
    case TSuggestionConfidence::High: return "high";
  }
  return "low";
}
