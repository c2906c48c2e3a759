#include "analysis/voicesettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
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
// 4. The voice is aimed at only where the histogram can tell it apart (the 4096-sample view
//    decides). A cluster that holds less than 25 % of the band's energy is as likely a panned
//    instrument or a heap of the accompaniment as the voice: the defaults stay. One within an
//    ellipse of 2 dB and 20° around the centre sits where the defaults already aim; it is aimed at
//    only when it holds at least 65 % of the band's energy in a sharp peak (half its height reached
//    within 0.4 dB and 4°), a dry voice that dominates the band's centre. A broader or fainter one
//    cannot be told from the band's own centre (bass, drums, centred parts and their
//    reverberation), and the defaults stay.
// 5. Balance and correction move the cluster's centre, as the view of the frame length chosen here
//    sees it, to the controls' centre. A centred voice gets 1.5 dB and 10° at 16384 samples, which
//    take its partials and leave the accompaniment spread around the centre. Off the centre, a
//    sharp peak gets 2.0 dB and 16° at 16384 samples; a smeared one (half-width of 0.65 dB or
//    6.5° and more: reverberation, a delay between the channels) gets 6.0 dB and 60° at 4096
//    samples, wide enough to take the voice's spread-out bins.
// 6. How sure the suggestion is: high for a voice at least 1.5 times the ellipse off the centre
//    whose cluster holds at least 30 % of the band's energy, medium for the other aimed ones, low
//    where the defaults stay. A cluster is narrow (in the few words beside the suggestion) when its
//    spreads are within 1 dB and 8°, as a dry placed voice's are.
//
// These rules and constants were chosen on the tuning set of bench/run-heldout.sh (112 mixes),
// where each earned its place. With all of them the suggestion is at least the defaults on 111
// mixes (0.39 dB below on the other), 3.05 dB above them in the median, and within 1.5 dB of the
// grid search on 56 mixes. Without the share limit the worst mix falls 5.9 dB below the defaults;
// aiming at every centred cluster with a sharp peak, 1.6 dB; at every dominant centred one, 3.0
// dB; without the wide tolerances for a smeared peak, 8 fewer mixes come within 1.5 dB of the
// grid; with 4096 samples for a sharp off-centre peak, 2 fewer. No single setting aimed at the
// voice comes within 1.5 dB of the grid on more than 45 mixes, and each falls 5 dB or more below
// the defaults on some mix. The grid's best still lies further off on half the mixes: the best of
// 78 settings aimed where the analysis finds the voice, picked per mix, is within 1.5 dB on 96.
//
// Sign conventions (tested on synthetic mixes): a cluster at level difference x dB wants
// Balance = 10^(−x/20), i.e. bar position 100 / (1 + 10^(−x/20)), above 50 for a voice louder on
// the left; a cluster at phase difference δ wants the correction −δ/2.

namespace {

constexpr int Columns = TStereoHistogram::Columns;
constexpr int Rows = TStereoHistogram::Rows;
using TGrid = std::vector<double>;  // Rows × Columns, row by row as the histogram

constexpr double StepDb = TStereoHistogram::LevelStepDb;
constexpr double StepDegrees = TStereoHistogram::PhaseStepDegrees;

// Step 1: the light smoothing (half-width in cells of 0.1 dB and 1°, passes of the moving
// average); the background's half-width, passes per smoothing and rounds of sinking under peaks.
constexpr int DetailWidth = 2;
constexpr int DetailPasses = 2;
constexpr int BackgroundWidth = 15;
constexpr int BackgroundPasses = 3;
constexpr int BackgroundRounds = 5;
// Step 2: the controls' reach, the distances off the centre at which a peak counts half, and the
// half-width in cells of the window whose excess-weighted mean is the cluster's centre.
constexpr double ReachDb = 20.0;
constexpr double ReachDegrees = 90.0;
constexpr double HalfWeightDb = 12.0;
constexpr double HalfWeightDegrees = 60.0;
constexpr int CentreWindow = 5;
// Step 3: how far the cluster grows from its peak (cells: 8 dB, 90°); the smoothing that finds
// the other peaks, their least height against the voice's, the half-width of the square in which
// a peak is the largest; the degrees that weigh as much as 1 dB in the nearest-peak rule; the least
// share of the band's energy of a cluster, below which it is taken for noise in the histogram.
constexpr int GrowColumns = 80;
constexpr int GrowRows = 90;
constexpr int OtherPeakWidth = 5;
constexpr int OtherPeakPasses = 2;
constexpr double OtherPeakFloor = 0.02;
constexpr int OtherPeakReach = 10;
constexpr double DegreesPerDb = 10.0;
constexpr double MinimumShare = 0.01;
// Step 4: the least share of the band's energy a cluster aimed at holds, and the ellipse around
// the centre within which a cluster counts as centred; the least share and the widest peak (its
// half-width in cells) of a centred cluster aimed at.
constexpr double AimedShare = 0.25;
constexpr double CentreDb = 2.0;
constexpr double CentreDegrees = 20.0;
constexpr double CentredShare = 0.65;
constexpr double CentredPeakHalfWidth = 4.0;
// Step 5: the peak half-width (cells) from which an off-centre cluster counts as smeared, and the
// tolerances and frame length for each kind of cluster aimed at.
constexpr double SmearedPeakHalfWidth = 6.5;
struct TTolerances {
  double LevelDb;
  int PhaseDegrees;
  int FrameLength;
};
constexpr TTolerances CentredTolerances{1.5, 10, 16384};
constexpr TTolerances SharpTolerances{2.0, 16, 16384};
constexpr TTolerances SmearedTolerances{6.0, 60, 4096};
// The frame length of the view whose cluster the decisions go by.
constexpr int DecidingFrameLength = 4096;
// Step 6: a high confidence's distance off the centre (in units of the ellipse) and share; the
// spreads of a narrow cluster.
constexpr double HighOffCentre = 1.5;
constexpr double HighShare = 0.3;
constexpr double NarrowDb = 1.0;
constexpr double NarrowDegrees = 8.0;
// The words beside a suggestion: the least phase difference worth naming, degrees.
constexpr int NamedPhaseDegrees = 3;

std::size_t At(int column, int row) { return static_cast<std::size_t>(row) * Columns + column; }
int WrapRow(int row) { return ((row % Rows) + Rows) % Rows; }
// Rows apart on the circle of phases.
int RowDistance(int a, int b) {
  const int d = std::abs(a - b) % Rows;
  return std::min(d, Rows - d);
}
// The phase difference δ folded into −180 … 180.
double WrapDegrees(double degrees) { return std::remainder(degrees, 360.0); }

struct TCell {
  int Column = 0;
  int Row = 0;
};

// One pass of a moving average of 2h + 1 cells along the level axis (the edges average what they
// have).
void BlurLevels(const TGrid& grid, TGrid& out, int hColumns) {
  for (int r = 0; r < Rows; ++r) {
    const double* in = grid.data() + At(0, r);
    double* to = out.data() + At(0, r);
    double sum = 0.0;
    int lo = 0, hi = -1;
    for (int c = 0; c < Columns; ++c) {
      while (hi < std::min(Columns - 1, c + hColumns)) sum += in[++hi];
      while (lo < c - hColumns) sum -= in[lo++];
      to[c] = sum / (hi - lo + 1);
    }
  }
}

// One pass of a moving average of 2h + 1 cells along the phase axis (a circle), a whole row of
// running sums at a time.
void BlurPhases(const TGrid& grid, TGrid& out, int hRows) {
  const double width = 2.0 * hRows + 1.0;
  std::vector<double> sum(Columns, 0.0);
  for (int k = -hRows; k <= hRows; ++k) {
    const double* row = grid.data() + At(0, WrapRow(k));
    for (int c = 0; c < Columns; ++c) sum[static_cast<std::size_t>(c)] += row[c];
  }
  for (int r = 0; r < Rows; ++r) {
    double* to = out.data() + At(0, r);
    const double* in = grid.data() + At(0, WrapRow(r + hRows + 1));
    const double* gone = grid.data() + At(0, WrapRow(r - hRows));
    for (int c = 0; c < Columns; ++c) {
      to[c] = sum[static_cast<std::size_t>(c)] / width;
      sum[static_cast<std::size_t>(c)] += in[c] - gone[c];
    }
  }
}

void Smooth(TGrid& grid, TGrid& scratch, int hColumns, int hRows, int passes) {
  for (int i = 0; i < passes; ++i) {
    BlurLevels(grid, scratch, hColumns);
    BlurPhases(scratch, grid, hRows);
  }
}

// Step 1: the lightly smoothed histogram and its excess over the background.
struct TExcess {
  TGrid Smooth;
  TGrid Excess;
};

TExcess ExcessOf(const TGrid& raw, TGrid& scratch) {
  TExcess e{raw, TGrid(raw.size())};
  Smooth(e.Smooth, scratch, DetailWidth, DetailWidth, DetailPasses);
  TGrid background = e.Smooth;
  Smooth(background, scratch, BackgroundWidth, BackgroundWidth, BackgroundPasses);
  for (int i = 0; i < BackgroundRounds; ++i) {
    for (std::size_t k = 0; k < background.size(); ++k) background[k] = std::min(background[k], e.Smooth[k]);
    Smooth(background, scratch, BackgroundWidth, BackgroundWidth, BackgroundPasses);
  }
  for (std::size_t k = 0; k < e.Excess.size(); ++k) e.Excess[k] = std::max(0.0, e.Smooth[k] - background[k]);
  return e;
}

// Step 2: the highest excess within reach, weighed by the preference for the centre; none when
// nothing stands out.
std::optional<TCell> PeakOf(const TGrid& excess) {
  double best = 0.0;
  TCell peak;
  for (int r = 0; r < Rows; ++r) {
    const double phase = TStereoHistogram::RowPhase(r);
    if (std::fabs(phase) > ReachDegrees) continue;
    const double p = phase / HalfWeightDegrees;
    for (int c = 0; c < Columns; ++c) {
      const double level = TStereoHistogram::ColumnLevel(c);
      if (std::fabs(level) > ReachDb) continue;
      const double l = level / HalfWeightDb;
      const double score = excess[At(c, r)] / (1.0 + l * l + p * p);
      if (score > best) {
        best = score;
        peak = {c, r};
      }
    }
  }
  if (!(best > 0.0)) return std::nullopt;
  return peak;
}

// Step 2: the cluster's centre, the excess-weighted mean of the window around the peak.
void CentreAround(const TGrid& excess, TCell peak, TVoiceCluster& v) {
  double sumW = 0.0, sumL = 0.0, sumP = 0.0;
  for (int dc = -CentreWindow; dc <= CentreWindow; ++dc) {
    const int c = peak.Column + dc;
    if (c < 0 || c >= Columns) continue;
    for (int dr = -CentreWindow; dr <= CentreWindow; ++dr) {
      const double w = excess[At(c, WrapRow(peak.Row + dr))];
      sumW += w;
      sumL += w * TStereoHistogram::ColumnLevel(c);
      sumP += w * (TStereoHistogram::RowPhase(peak.Row) + dr * StepDegrees);
    }
  }
  v.LevelDb = sumL / sumW;
  v.PhaseDegrees = WrapDegrees(sumP / sumW);
}

// How far from `cell` along the level axis, to one side, `grid` stays above `half`, in cells.
int LevelReachAbove(const TGrid& grid, TCell cell, int side, double half) {
  int d = 1;
  while (d < Columns && cell.Column + side * d >= 0 && cell.Column + side * d < Columns &&
         grid[At(cell.Column + side * d, cell.Row)] > half)
    ++d;
  return d;
}

// The same along the phase axis.
int PhaseReachAbove(const TGrid& grid, TCell cell, int side, double half) {
  int d = 1;
  while (d < Rows / 2 && grid[At(cell.Column, WrapRow(cell.Row + side * d))] > half) ++d;
  return d;
}

// The half-width described at TVoiceCluster::PeakHalfWidth, of `grid` around the peak: each
// axis's the mean of its two sides.
double PeakHalfWidth(const TGrid& grid, TCell peak) {
  const double half = 0.5 * grid[At(peak.Column, peak.Row)];
  double columns = 0.0, rows = 0.0;
  for (const int side : {-1, 1}) {
    columns += LevelReachAbove(grid, peak, side, half) / 2.0;
    rows += PhaseReachAbove(grid, peak, side, half) / 2.0;
  }
  return std::max(columns, rows);
}

// Whether no cell of `grid` within the square of OtherPeakReach cells around (c, r) is above x.
bool LargestAround(const TGrid& grid, int c, int r, double x) {
  for (int dr = -OtherPeakReach; dr <= OtherPeakReach; ++dr) {
    const double* row = grid.data() + At(0, WrapRow(r + dr));
    for (int cc = std::max(0, c - OtherPeakReach); cc <= std::min(Columns - 1, c + OtherPeakReach); ++cc) {
      if (row[cc] > x) return false;
    }
  }
  return true;
}

// Step 3: the local maxima of the excess, other than the voice's peak, that stand out: the
// largest within their square and above the floor (at a wider smoothing). Few cells clear the
// floor, so each is checked against its square directly. Uses scratch.
std::vector<TCell> OtherPeaks(const TGrid& excess, TCell peak, TGrid& scratch) {
  TGrid wide = excess;
  Smooth(wide, scratch, OtherPeakWidth, OtherPeakWidth, OtherPeakPasses);
  const double floor = OtherPeakFloor * wide[At(peak.Column, peak.Row)];
  std::vector<TCell> peaks;
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < Columns; ++c) {
      const double x = wide[At(c, r)];
      if (!(x >= floor)) continue;
      if (std::abs(c - peak.Column) <= OtherPeakReach && RowDistance(r, peak.Row) <= OtherPeakReach) continue;
      if (LargestAround(wide, c, r, x)) peaks.push_back({c, r});
    }
  }
  return peaks;
}

// Step 3: the cluster grown out from the peak through one quadrant (sc, sr): a cell takes the
// smaller of its excess and the largest value of its inward neighbours, so it never rises outward.
void GrowQuadrant(const TGrid& excess, TCell peak, int sc, int sr, TGrid& cluster) {
  for (int dc = 0; dc <= GrowColumns; ++dc) {
    const int c = peak.Column + sc * dc;
    if (c < 0 || c >= Columns) break;
    for (int dr = 0; dr <= GrowRows; ++dr) {
      if (dc == 0 && dr == 0) continue;
      const int r = WrapRow(peak.Row + sr * dr);
      double inward = 0.0;
      if (dc > 0) inward = std::max(inward, cluster[At(c - sc, r)]);
      if (dr > 0) inward = std::max(inward, cluster[At(c, WrapRow(r - sr))]);
      if (dc > 0 && dr > 0) inward = std::max(inward, cluster[At(c - sc, WrapRow(r - sr))]);
      cluster[At(c, r)] = std::max(cluster[At(c, r)], std::min(excess[At(c, r)], inward));
    }
  }
}

TGrid GrowCluster(const TGrid& excess, TCell peak) {
  TGrid cluster(excess.size(), 0.0);
  cluster[At(peak.Column, peak.Row)] = excess[At(peak.Column, peak.Row)];
  for (const int sc : {-1, 1}) {
    for (const int sr : {-1, 1}) GrowQuadrant(excess, peak, sc, sr, cluster);
  }
  return cluster;
}

// The squared distance of two cells in the nearest-peak rule.
double PeakDistance(int c1, int r1, TCell peak) {
  const double dl = (c1 - peak.Column) * StepDb, dp = RowDistance(r1, peak.Row) / DegreesPerDb;
  return dl * dl + dp * dp;
}

// Step 3: cells nearer another source's peak than the voice's are that source's.
void LeaveOthersTheirCells(const std::vector<TCell>& others, TCell peak, TGrid& cluster) {
  for (int r = 0; r < Rows && !others.empty(); ++r) {
    for (int c = 0; c < Columns; ++c) {
      if (!(cluster[At(c, r)] > 0.0)) continue;
      const double mine = PeakDistance(c, r, peak);
      const auto nearer = [&](const TCell& other) { return PeakDistance(c, r, other) < mine; };
      if (std::any_of(others.begin(), others.end(), nearer)) cluster[At(c, r)] = 0.0;
    }
  }
}

// Step 3: the voice's energy in each cell (its share of the smoothed cell applied to the raw one),
// summed into the cluster's share of the band's energy and its spreads about its centre.
void MeasureVoice(const TGrid& raw, const TGrid& smooth, const TGrid& cluster, double total, TVoiceCluster& v) {
  double energy = 0.0, l2 = 0.0, p2 = 0.0;
  for (int r = 0; r < Rows; ++r) {
    const double dp = WrapDegrees(TStereoHistogram::RowPhase(r) - v.PhaseDegrees);
    for (int c = 0; c < Columns; ++c) {
      const std::size_t k = At(c, r);
      if (!(cluster[k] > 0.0) || !(smooth[k] > 0.0)) continue;
      const double e = raw[k] * std::min(1.0, cluster[k] / smooth[k]);
      energy += e;
      const double dl = TStereoHistogram::ColumnLevel(c) - v.LevelDb;
      l2 += e * dl * dl;
      p2 += e * dp * dp;
    }
  }
  if (energy > 0.0) {
    v.LevelSpreadDb = std::sqrt(l2 / energy);
    v.PhaseSpreadDegrees = std::sqrt(p2 / energy);
  }
  v.Share = energy / total;
  v.Found = v.Share >= MinimumShare;
}

// Steps 1 to 3: the voice's cluster of one histogram.
TVoiceCluster ClusterOf(const TStereoHistogram& histogram) {
  TVoiceCluster v;
  const double total = histogram.TotalEnergy();
  if (!(total > 0.0)) return v;
  const TGrid& raw = histogram.AllCells();
  TGrid scratch(raw.size());
  const TExcess e = ExcessOf(raw, scratch);
  const std::optional<TCell> peak = PeakOf(e.Excess);
  if (!peak) return v;
  v.PeakHalfWidth = PeakHalfWidth(e.Smooth, *peak);
  v.PeakShare = e.Smooth[At(peak->Column, peak->Row)] / total;
  CentreAround(e.Excess, *peak, v);
  TGrid cluster = GrowCluster(e.Excess, *peak);
  LeaveOthersTheirCells(OtherPeaks(e.Excess, *peak, scratch), *peak, cluster);
  MeasureVoice(raw, e.Smooth, cluster, total, v);
  return v;
}

// The analysed view whose frame length is nearest (in octaves) to `frameLength`.
const TViewHistogram& NearestView(const std::vector<TViewHistogram>& histograms, int frameLength) {
  const TViewHistogram* view = &histograms.front();
  const auto gap = [frameLength](const TViewHistogram& v) {
    return std::abs(std::log2(static_cast<double>(v.View.FrameLength) / frameLength));
  };
  for (const auto& h : histograms) {
    if (gap(h) < gap(*view)) view = &h;
  }
  return *view;
}

// Step 4: the cluster's distance from the centre in units of the ellipse.
double OffCentre(const TVoiceCluster& v) {
  const double l = v.LevelDb / CentreDb, d = v.PhaseDegrees / CentreDegrees;
  return std::sqrt(l * l + d * d);
}

// Step 4: whether the suggestion aims at the cluster or keeps the defaults, and why.
TSuggestionBasis BasisOf(const TVoiceCluster& v) {
  if (!v.Found || v.Share < AimedShare) return TSuggestionBasis::NoVoice;
  if (OffCentre(v) > 1.0) return TSuggestionBasis::Aimed;
  const bool standsOut = v.Share >= CentredShare && v.PeakHalfWidth <= CentredPeakHalfWidth;
  return standsOut ? TSuggestionBasis::Aimed : TSuggestionBasis::Centred;
}

// Step 5: the tolerances and frame length for a cluster aimed at.
TTolerances TolerancesFor(const TVoiceCluster& v) {
  if (OffCentre(v) <= 1.0) return CentredTolerances;
  return v.PeakHalfWidth >= SmearedPeakHalfWidth ? SmearedTolerances : SharpTolerances;
}

int ClampPosition(long p) { return static_cast<int>(std::clamp(p, 1L, 99L)); }
int ClampCorrection(long c) { return static_cast<int>(std::clamp(c, -45L, 45L)); }

// Step 5: balance and correction that move the cluster's centre to the controls' centre (the
// controls' centre itself when the view finds no cluster), with the tolerances at the view's frame
// length.
TVoiceSettings AimAt(const TVoiceCluster& v, const TTolerances& t, int frameLength) {
  TVoiceSettings s;
  if (v.Found) {
    s.BalancePosition = ClampPosition(std::lround(100.0 / (1.0 + std::pow(10.0, -v.LevelDb / 20.0))));
    s.PhaseCorrectionDegrees = ClampCorrection(std::lround(-v.PhaseDegrees / 2.0));
  }
  s.AmpToleranceDb = t.LevelDb;
  s.PhaseToleranceDegrees = t.PhaseDegrees;
  s.FrameLength = frameLength;
  return s;
}

// Step 6: how sure an aimed suggestion is.
TSuggestionConfidence AimedConfidence(const TVoiceCluster& v) {
  return OffCentre(v) >= HighOffCentre && v.Share >= HighShare ? TSuggestionConfidence::High
                                                               : TSuggestionConfidence::Medium;
}

// Step 6: whether the cluster is narrow, for the words beside the suggestion.
bool IsNarrow(const TVoiceCluster& v) {
  return v.Found && v.LevelSpreadDb <= NarrowDb && v.PhaseSpreadDegrees <= NarrowDegrees;
}

}  // namespace

TVoiceCluster LocateVoice(const TStereoHistogram& histogram) { return ClusterOf(histogram); }

TVoiceSuggestion SuggestVoiceSettings(const std::vector<TViewHistogram>& histograms) {
  TVoiceSuggestion s;
  if (histograms.empty()) return s;
  const TViewHistogram& deciding = NearestView(histograms, DecidingFrameLength);
  s.Voice = LocateVoice(deciding.Histogram);
  s.Narrow = IsNarrow(s.Voice);
  s.Basis = BasisOf(s.Voice);
  if (s.Basis != TSuggestionBasis::Aimed) return s;
  const TTolerances tolerances = TolerancesFor(s.Voice);
  const TViewHistogram& aiming = NearestView(histograms, tolerances.FrameLength);
  const TVoiceCluster aimedAt = &aiming == &deciding ? s.Voice : LocateVoice(aiming.Histogram);
  s.Settings = AimAt(aimedAt, tolerances, aiming.View.FrameLength);
  s.Confidence = AimedConfidence(s.Voice);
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
  s.PhaseDegrees = std::abs(phase) >= NamedPhaseDegrees ? phase : 0;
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
