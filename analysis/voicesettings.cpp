#include "analysis/voicesettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <future>
#include <iterator>
#include <limits>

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
// 4. For candidate settings the model scores the result as the accompaniment's signal-to-
//    distortion ratio (scale-invariant): each cell keeps g times its voice and its rest, g being
//    the gain the vocal-removal rule gives the cell's middle, so the voice left behind and the
//    accompaniment taken with it both count; a candidate scores what it gains over the song as
//    it is. The candidates are balance positions and corrections within two steps of the aim at
//    the voice's centre, each with every amplitude tolerance (0.1 dB steps) and phase tolerance
//    (1° steps), at every analysed frame length (longer frames resolve a voice's harmonics,
//    shorter ones follow it through fast changes), and the defaults themselves. The controls'
//    centre with other tolerances is a candidate only when it is within reach of the aim: away
//    from the voice it can only score by taking the model's errors for voice. The cells are
//    first folded onto their distance from the aim, so a pair of tolerances is summed over
//    60 × 60 folded cells rather than the whole histogram.
// 5. How far the voice spreads cannot be told from its surroundings for sure: the far skirts of a
//    voice over diffuse accompaniment and a broad accompaniment hump around a voice look alike.
//    The model is built with a narrow background (±1.5 dB, ±15°), which finds the cluster and
//    decides between this step and the next, and with a wide one (±3 dB, ±30°), which scores the
//    candidates. The narrow reading keeps broad humps as accompaniment and gives the voice too
//    little skirt; on the benchmark's mixes of voices away from the centre, where accompaniment
//    is thin around the voice, the best tolerances a search found were mostly wider than a
//    compromise between the two readings and near the wide reading's own choice, so the wide
//    reading alone scores them. The suggestion is the candidate whose shortfall from the best of
//    the readings it is scored by (its regret) is smallest.
// 6. A voice near the centre over accompaniment that is itself heaped around the centre (bass,
//    drums, centre-panned parts and their reverberation, a mono-ish pad) makes both readings take
//    the heap for voice and ask for wide tolerances, which take the accompaniment's middle with
//    the voice. Over real recordings the voice's own peak is sharp (a placed voice's bins land
//    within a few tenths of a dB and degrees of its point wherever it dominates them) while the
//    heap under it is broad. So a voice within 2 dB and 20° of the centre whose peak is sharp
//    (half its height within 0.6 dB and 6°, after the smoothing of step 1) is read otherwise. Its
//    skirt is about as wide on either side of its point (a bin's other sources push it off in any
//    direction), while a heap beside it lies on one side only; so in these readings no cell holds
//    more than 1.5 times the voice of its mirror image through the peak. Without that cap the
//    model aims between the voice and the heap, where the window takes the heap's flank. Of the
//    two readings, a tight background (±0.8 dB, ±8°, or 1.5 times the peak's half-width if that is
//    more) counts a heap right under the voice as accompaniment and the voice as its peak and near
//    skirt; the narrow one of step 5, capped by the mirror too, keeps the voice's far skirt where
//    the accompaniment around it is thin. The suggestion is the least regret in the worse of the
//    two. Narrow windows need a precise aim, and the cluster's centre gives it to within a step,
//    so only the aim itself is tried there: a wider search only lets the model chase
//    accompaniment at the window's edge. A voice off the centre stands over thinner
//    accompaniment, and a broad peak (a voice over dense, diffuse accompaniment, whose bins all
//    carry some leakage) has its skirt as voice: both keep the reading of step 5.
// 7. The frame length for such a voice: the model scores cells, and cannot see how the frame
//    length spreads the voice over them. Long frames resolve the harmonics of a held note clear of
//    the accompaniment; short ones follow speech and fast changes, which long frames smear. Either
//    way the better frame gathers the voice's bins more tightly at its point, so its smoothed peak
//    holds a larger part of the band's energy. Of the analysed frame lengths that read the voice
//    as in step 6, only the one where the peak holds the most offers its candidates; the others
//    offer the defaults alone. On the quality benchmark's mixes the peaks of speech were the
//    higher at 4096 samples and those of sung notes at 16384, as were the frame lengths that did
//    best there.
// 8. The defaults are a setting known to do well on centred voices, so they stay unless the
//    suggestion's regret is smaller than theirs by more than 3 dB. On the quality benchmark's
//    mixes this keeps them for a broad-peaked centred voice, where they are within a dB or so of
//    the best, and lets the readings of step 6 replace them where the heap is.
//
// Sign conventions (tested on synthetic mixes): a cluster at level difference x dB wants
// Balance = 10^(−x/20), i.e. bar position 100 / (1 + 10^(−x/20)), above 50 for a voice louder on
// the left; a cluster at phase difference δ wants the correction −δ/2.

namespace {

constexpr int Columns = TStereoHistogram::Columns;
constexpr int Rows = TStereoHistogram::Rows;
using TGrid = std::vector<double>;  // Rows × Columns, row by row as the histogram

constexpr double StepDb = TStereoHistogram::LevelStepDb;
constexpr int MaxTenths = 60;           // amplitude tolerance 0.1 … 6.0 dB
constexpr int MaxDegrees = 60;          // phase tolerance 1 … 60°
constexpr int FoldColumns = MaxTenths;  // folded distance in 0.1 dB cells
constexpr int FoldRows = MaxDegrees;    // folded distance in 1° cells
static_assert(StepDb == 0.1 && TStereoHistogram::PhaseStepDegrees == 1.0,
              "the folding assumes cells of 0.1 dB and 1°, the steps of the tolerances");

// A cluster whose share of the band's energy is below this is taken for noise in the histogram.
constexpr double MinimumShare = 0.01;
// Half-widths of the smoothing that draws the background, in cells (0.1 dB and 1° each): the
// narrow and the wide reading of step 5 above.
constexpr int NarrowBackground = 15;
constexpr int WideBackground = 30;
// The tight reading of a sharp voice near the centre (step 6): background half-width, the multiple
// of the peak's half-width it is at least, and what counts as near and as sharp.
constexpr int TightBackground = 8;
constexpr double TightPerHalfWidth = 1.5;
constexpr double NearCentreDb = 2.0;
constexpr double NearCentreDegrees = 20.0;
constexpr int SharpHalfWidth = 6;  // cells: 0.6 dB or 6°
// How much more voice a cell of a sharp voice's readings may hold than its mirror image through
// the voice's peak (step 6).
constexpr double MirrorAllowance = 1.5;
// Balance positions and corrections tried on either side of the cluster's centre: for the
// readings of step 5, and for those of step 6 (only the aim itself).
constexpr long AimReach = 2;
constexpr long TightAimReach = 0;
constexpr std::size_t Splits = 2;  // the narrow and the wide background, or the two of a sharp voice
constexpr std::size_t WideSplit = 1;
// How much less regret than the defaults' a suggestion must have to replace them, dB (step 8).
constexpr double DefaultsMargin = 3.0;

std::size_t At(int column, int row) { return static_cast<std::size_t>(row) * Columns + column; }
// Cell (row, column) of a table `width` cells wide; the product is taken in std::size_t.
std::size_t Cell(int row, int width, int column) {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
}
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
  // How far from the peak the smoothed histogram stays above half the peak's height, in cells,
  // the larger of the level axis's and the phase axis's (each the mean of its two sides).
  double HalfWidth = 0.0;
  // The smoothed histogram's peak cell as a part of the band's energy: how tightly the voice's
  // bins gather at its point (step 7).
  double PeakShare = 0.0;
};

// The half-width described at TModel::HalfWidth, of `grid` around (column, row).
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

// Steps 1 to 3 above, with the background drawn at half-width `backgroundWidth` cells; with
// `mirrored`, the voice's part of each cell is capped by that of its mirror image (step 6).
TModel BuildModel(const TStereoHistogram& histogram, int backgroundWidth, bool mirrored = false) {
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
  m.HalfWidth = PeakHalfWidth(smooth, m.PeakColumn, m.PeakRow);
  m.PeakShare = smooth[At(m.PeakColumn, m.PeakRow)] / m.Total;
  TVoiceCluster& v = m.Cluster;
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

  if (mirrored) {
    // The mirror image of (c, r) through the peak is (2·peak − c, 2·peak − r); a cell whose mirror
    // falls off the level axis has no counterpart and keeps nothing.
    TGrid capped(cluster.size(), 0.0);
    for (int r = 0; r < Rows; ++r) {
      const int mirrorRow = WrapRow(2 * m.PeakRow - r);
      for (int c = 0; c < Columns; ++c) {
        const int mirrorColumn = 2 * m.PeakColumn - c;
        if (mirrorColumn < 0 || mirrorColumn >= Columns) continue;
        capped[At(c, r)] = std::min(cluster[At(c, r)], MirrorAllowance * cluster[At(mirrorColumn, mirrorRow)]);
      }
    }
    cluster.swap(capped);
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

// The two factors of the removal gain, exp(−6(1 − D/A)) and exp(−6(1 − Φ/P)), at the middle of
// each folded cell inside each tolerance.
struct TGainTables {
  std::array<double, MaxTenths * FoldColumns> Level{};
  std::array<double, MaxDegrees * FoldRows> Phase{};
};
const TGainTables& Gains() {
  static const TGainTables tables = [] {
    TGainTables t;
    for (int a = 1; a <= MaxTenths; ++a) {
      for (int d = 0; d < a; ++d) t.Level[Cell(a - 1, FoldColumns, d)] = std::exp(-6.0 * (1.0 - (d + 0.5) / a));
    }
    for (int p = 1; p <= MaxDegrees; ++p) {
      for (int f = 0; f < p; ++f) t.Phase[Cell(p - 1, FoldRows, f)] = std::exp(-6.0 * (1.0 - (f + 0.5) / p));
    }
    return t;
  }();
  return tables;
}

// What the model expects every pair of tolerances to gain in the accompaniment's SI-SDR over the
// song as it is (dB), at [(tenths − 1) · MaxDegrees + degrees − 1].
using TScores = std::array<double, MaxTenths * MaxDegrees>;

// Folds voice and rest onto the distance from the centre that (position, correction) aims at:
// folded cell (d, f) holds the cells with D in [d, d + 1) tenths of a dB and Φ in [f, f + 1)°,
// exactly the cells a tolerance of more than d tenths and more than f degrees takes in. Then
// every pair of tolerances is scored, using each folded cell's middle for its gain g.
//
// The score is the accompaniment's SI-SDR in the result as the model sees it: with the rest R
// and the voice V of each cell, the result holds g·R + g·V; its best fit to the accompaniment is
// α = ΣgR / ΣR, and what is left over, voice and misfit together, has the energy
// Σg²V + Σg²R − (ΣgR)²/ΣR, against a target of α²ΣR = (ΣgR)²/ΣR. Cells outside the rectangle
// keep g = 1. Scores are counted from the song's own, so that histograms of different frame
// lengths, which may see more or less of the voice, compare by what the settings change.
TScores ScoreTolerances(const TModel& m, const TStereoHistogram& histogram, int position, int correction) {
  std::array<double, FoldColumns * FoldRows> voice{}, rest{};
  const double offset = 20.0 * std::log10((100.0 - position) / position);  // D = |ΔL + offset|
  const double turn = 2.0 * correction;                                    // Φ = |δ + turn|, folded
  const TGrid& raw = histogram.AllCells();
  // Only the cells within the largest tolerances of the aim: rows within 60° of it, columns within
  // 6 dB (one more on each side for the cell edges).
  const int aimRow = TStereoHistogram::PhaseRow(-turn), aimColumn = TStereoHistogram::LevelColumn(-offset);
  const int firstColumn = std::max(0, aimColumn - FoldColumns - 1);
  const int lastColumn = std::min(Columns - 1, aimColumn + FoldColumns + 1);
  for (int dr = -FoldRows - 1; dr <= FoldRows + 1; ++dr) {
    const int r = WrapRow(aimRow + dr);
    const double phi = std::fabs(WrapDegrees(TStereoHistogram::RowPhase(r) + turn));
    const int f = static_cast<int>(phi);
    if (f >= FoldRows) continue;
    for (int c = firstColumn; c <= lastColumn; ++c) {
      const double d = std::fabs(TStereoHistogram::ColumnLevel(c) + offset) / StepDb;
      if (d >= FoldColumns) continue;
      const std::size_t k = Cell(static_cast<int>(d), FoldRows, f);
      voice[k] += m.Voice[At(c, r)];
      rest[k] += raw[At(c, r)] - m.Voice[At(c, r)];
    }
  }
  const double totalVoice = m.VoiceEnergy, totalRest = m.Total - m.VoiceEnergy;
  // The score of the song as it is (g = 1 everywhere), which every score is counted from.
  const double untouched = 10.0 * std::log10(totalRest / totalVoice);

  TScores scores{};
  // Per folded level distance, over the phases inside: R, V (running sums as the phase tolerance
  // grows), R·gp, R·gp², V·gp².
  const TGainTables& gains = Gains();
  std::array<double, FoldColumns> r0{}, v0{}, r1{}, r2{}, v2{};
  for (int degrees = 1; degrees <= MaxDegrees; ++degrees) {
    const double* gp = gains.Phase.data() + Cell(degrees - 1, FoldRows, 0);
    for (int d = 0; d < FoldColumns; ++d) {
      const double* restRow = rest.data() + Cell(d, FoldRows, 0);
      const double* voiceRow = voice.data() + Cell(d, FoldRows, 0);
      double sr1 = 0.0, sr2 = 0.0, sv2 = 0.0;
      for (int f = 0; f < degrees; ++f) {
        sr1 += restRow[f] * gp[f];
        sr2 += restRow[f] * gp[f] * gp[f];
        sv2 += voiceRow[f] * gp[f] * gp[f];
      }
      const auto at = static_cast<std::size_t>(d);
      r0[at] += restRow[degrees - 1], v0[at] += voiceRow[degrees - 1];
      r1[at] = sr1, r2[at] = sr2, v2[at] = sv2;
    }
    for (int tenths = 1; tenths <= MaxTenths; ++tenths) {
      // Σg·R, Σg²·R and Σg²·V, starting from everything at g = 1 and replacing the inside.
      const double* ga = gains.Level.data() + Cell(tenths - 1, FoldColumns, 0);
      double rg = totalRest, rg2 = totalRest, vg2 = totalVoice;
      for (int d = 0; d < tenths; ++d) {
        const auto at = static_cast<std::size_t>(d);
        rg += ga[d] * r1[at] - r0[at];
        rg2 += ga[d] * ga[d] * r2[at] - r0[at];
        vg2 += ga[d] * ga[d] * v2[at] - v0[at];
      }
      const double target = rg * rg / totalRest;
      const double residue = std::max(vg2 + rg2 - target, 1e-300 * m.Total);
      scores[Cell(tenths - 1, MaxDegrees, degrees - 1)] = 10.0 * std::log10(target / residue) - untouched;
    }
  }
  return scores;
}

// Runs job(0) … job(count − 1) and waits for all, each but the first on a thread of its own: the
// views are independent of one another, and the two analysed by default fit a two-core machine.
template <typename TJob>
void ForEachView(std::size_t count, const TJob& job) {
  std::vector<std::future<void>> others;
  for (std::size_t i = 1; i < count; ++i) others.push_back(std::async(std::launch::async, std::cref(job), i));
  if (count > 0) job(0);
  for (auto& other : others) other.get();
}

int ClampPosition(long p) { return static_cast<int>(std::clamp(p, 1L, 99L)); }
int ClampCorrection(long c) { return static_cast<int>(std::clamp(c, -45L, 45L)); }

}  // namespace

TVoiceCluster LocateVoice(const TStereoHistogram& histogram) { return BuildModel(histogram, NarrowBackground).Cluster; }

TVoiceSuggestion SuggestVoiceSettings(const std::vector<TViewHistogram>& histograms) {
  const TVoiceSettings defaults = VoiceRemovalDefaults;
  const auto defaultsAt = static_cast<std::size_t>((std::lround(defaults.AmpToleranceDb * 10) - 1) * MaxDegrees +
                                                   defaults.PhaseToleranceDegrees - 1);
  // The view nearest the defaults' frame length stands for the defaults.
  const TViewHistogram* defaultsView = nullptr;
  const auto gap = [&](const TViewHistogram* v) {
    return std::abs(std::log2(static_cast<double>(v->View.FrameLength) / defaults.FrameLength));
  };
  for (const auto& h : histograms) {
    if (!defaultsView || gap(&h) < gap(defaultsView)) defaultsView = &h;
  }

  // Every candidate's score under each split: per view and aim, a table of tolerances.
  struct TCandidates {
    const TViewHistogram* View;
    int FrameLength;  // the view's
    TVoiceCluster Voice;
    int Position, Correction;
    // Which readings weigh in its regret: both of a sharp voice near the centre (step 6), the
    // wide one alone otherwise (step 5). A reading that does not is left at −∞.
    std::array<bool, Splits> Read;
    std::array<TScores, Splits> Scores;
  };
  // Step 6: a sharp voice near the centre is read with the mirror cap; step 7: of the views that
  // read it so, those where it gathers less tightly than in the sharpest offer the defaults alone.
  std::vector<TModel> narrows(histograms.size());
  ForEachView(histograms.size(),
              [&](std::size_t view) { narrows[view] = BuildModel(histograms[view].Histogram, NarrowBackground); });
  std::vector<bool> tights;
  double sharpest = 0.0;
  for (const TModel& narrow : narrows) {
    const TVoiceCluster& voice = narrow.Cluster;
    const double l = voice.LevelDb / NearCentreDb, d = voice.PhaseDegrees / NearCentreDegrees;
    tights.push_back(voice.Found && l * l + d * d <= 1.0 && narrow.HalfWidth <= SharpHalfWidth);
    if (tights.back()) sharpest = std::max(sharpest, narrow.PeakShare);
  }
  std::vector<std::vector<TCandidates>> perView(histograms.size());
  ForEachView(histograms.size(), [&](std::size_t view) {
    const TViewHistogram& h = histograms[view];
    TModel& narrow = narrows[view];
    if (!narrow.Cluster.Found) return;
    const TVoiceCluster voice = narrow.Cluster;
    const bool tight = tights[view];
    const bool blunter = tight && narrow.PeakShare < sharpest;
    std::array<TModel, Splits> models;
    if (tight) {
      const int least = static_cast<int>(std::lround(TightPerHalfWidth * narrow.HalfWidth));
      models = {BuildModel(h.Histogram, std::max(TightBackground, least), true),
                BuildModel(h.Histogram, NarrowBackground, true)};
    } else {
      models = {std::move(narrow), BuildModel(h.Histogram, WideBackground)};
    }
    if (!models[0].Cluster.Found || !models[1].Cluster.Found) return;
    // Positions and corrections around the aim at the cluster's centre, and the controls' centre.
    const long reach = tight ? TightAimReach : AimReach;
    const double position = 100.0 / (1.0 + std::pow(10.0, -voice.LevelDb / 20.0));
    const double correction = -voice.PhaseDegrees / 2.0;
    std::vector<std::pair<int, int>> aims;
    for (long p = std::lround(position) - reach; p <= std::lround(position) + reach; ++p) {
      for (long c = std::lround(correction) - reach; c <= std::lround(correction) + reach; ++c) {
        aims.emplace_back(ClampPosition(p), ClampCorrection(c));
      }
    }
    std::sort(aims.begin(), aims.end());
    aims.erase(std::unique(aims.begin(), aims.end()), aims.end());
    const std::pair centre{defaults.BalancePosition, defaults.PhaseCorrectionDegrees};
    // The controls' centre out of reach of the aim stands for the defaults alone.
    const bool centreOnly = blunter || std::find(aims.begin(), aims.end(), centre) == aims.end();
    if (blunter) aims.clear();
    if (centreOnly) aims.push_back(centre);
    std::array<bool, Splits> read{};
    for (std::size_t k = 0; k < Splits; ++k) read[k] = tight || k == WideSplit;
    for (const auto& [p, c] : aims) {
      TCandidates& t = perView[view].emplace_back(TCandidates{&h, h.View.FrameLength, voice, p, c, read, {}});
      for (std::size_t k = 0; k < Splits; ++k) {
        if (read[k]) {
          t.Scores[k] = ScoreTolerances(models[k], h.Histogram, p, c);
        } else {
          t.Scores[k].fill(-std::numeric_limits<double>::infinity());
        }
        if (centreOnly && std::pair{p, c} == centre) {
          for (std::size_t at = 0; at < t.Scores[k].size(); ++at) {
            if (at != defaultsAt) t.Scores[k][at] = -std::numeric_limits<double>::infinity();
          }
        }
      }
    }
  });
  std::vector<TCandidates> candidates;
  for (auto& some : perView) std::move(some.begin(), some.end(), std::back_inserter(candidates));
  if (candidates.empty()) {
    TVoiceSuggestion none;
    if (!histograms.empty()) none.Voice = LocateVoice(histograms.front().Histogram);
    return none;
  }

  // Each split's best score over all candidates; then the candidate whose largest shortfall from
  // those, over the readings it is scored by (its regret), is smallest (steps 5 and 6 above).
  std::array<double, Splits> bestOf;
  bestOf.fill(-std::numeric_limits<double>::infinity());
  for (const auto& t : candidates) {
    for (std::size_t k = 0; k < Splits; ++k)
      bestOf[k] = std::max(bestOf[k], *std::max_element(t.Scores[k].begin(), t.Scores[k].end()));
  }
  const auto regret = [&](const TCandidates& t, std::size_t at) {
    double worst = 0.0;
    for (std::size_t k = 0; k < Splits; ++k) {
      if (t.Read[k]) worst = std::max(worst, bestOf[k] - t.Scores[k][at]);
    }
    return worst;
  };
  const auto expected = [&](const TCandidates& t, std::size_t at) {
    double sum = 0.0;
    int count = 0;
    for (std::size_t k = 0; k < Splits; ++k) {
      if (t.Read[k]) {
        sum += t.Scores[k][at];
        ++count;
      }
    }
    return sum / count;
  };
  TVoiceSuggestion best;
  double leastRegret = std::numeric_limits<double>::infinity();
  bool defaultsTried = false;
  for (const auto& t : candidates) {
    for (std::size_t at = 0; at < t.Scores[0].size(); ++at) {
      const double r = regret(t, at);
      if (r < leastRegret) {
        leastRegret = r;
        best.Voice = t.Voice;
        // at = (tenths − 1) · MaxDegrees + degrees − 1, as ScoreTolerances lays the scores out.
        const int tenths = static_cast<int>(at / MaxDegrees) + 1, degrees = static_cast<int>(at % MaxDegrees) + 1;
        best.Settings = {t.Position, t.Correction, tenths / 10.0, degrees, t.FrameLength};
        best.ExpectedGainDb = expected(t, at);
        best.Regret = r;
      }
      if (t.View == defaultsView && t.Position == defaults.BalancePosition &&
          t.Correction == defaults.PhaseCorrectionDegrees && at == defaultsAt) {
        best.DefaultsGainDb = expected(t, at);
        best.DefaultsRegret = r;
        defaultsTried = true;
      }
    }
  }
  // Step 8 above: the defaults stay unless the suggestion clearly beats them.
  if (defaultsTried && best.DefaultsRegret - best.Regret < DefaultsMargin) {
    best.Settings = defaults;
    best.ExpectedGainDb = best.DefaultsGainDb;
    best.Regret = best.DefaultsRegret;
  }
  return best;
}
