#pragma once

#include <vector>

#include "dsp/complex.h"
#include "engine/settings.h"

class TComplexFFT;

// Where the energy of a stereo song sits between its channels: a two-dimensional histogram over
// the level difference and the phase difference of the two channels, bin by bin of short-time
// spectra, each spectral bin adding its energy |L|² + |R|² to one cell.
//
// Axes (the same quantities the vocal modes judge, before balance and correction):
// - level difference ΔL = 20 log10(|L| / |R|) dB, positive where the left channel is louder;
//   Columns cells of LevelStepDb from −LevelRangeDb to +LevelRangeDb, column c holding
//   [ColumnLevel(c) − step/2, ColumnLevel(c) + step/2). Energy beyond the range on either side
//   (a silent channel included) is kept apart, in LeftBeyond and RightBeyond.
// - phase difference δ = arg L − arg R in degrees, in (−180, 180], positive where the left
//   channel leads; Rows cells of PhaseStepDegrees, row r holding [RowPhase(r) ∓ step/2).
// A source panned to the left by x dB whose right channel is turned ahead by θ (every component
// of the right channel leads the left by θ) sits at ΔL = x, δ = −θ.
//
// Contract:
// - All memory (the cells and the scratch for one spectrum of up to maxFrameLength points) is
//   allocated by the constructor; Clear and the Add calls allocate nothing, so the live preview
//   can fill one block's histogram on its own thread without touching the allocator.
// - Energies are in the scale of the spectra given (TComplexFFT's forward transform is scaled by
//   1/N); only ratios between cells mean anything.
// - Not thread-safe: one thread fills or reads a histogram at a time.
class TStereoHistogram {
public:
  static constexpr double LevelRangeDb = 24.0;
  static constexpr double LevelStepDb = 0.1;
  static constexpr int Columns = 480;  // 2 × 24 dB / 0.1 dB
  static constexpr double PhaseStepDegrees = 1.0;
  static constexpr int Rows = 360;  // 360° / 1°

  explicit TStereoHistogram(int maxFrameLength = 32768);

  void Clear();

  // Adds bins lo … hi of a joint spectrum Z = FFT(left + i·right) of N = n points, as the vocal
  // core transforms both channels at once: L[k] = (Z[k] + conj Z[N−k]) / 2 and
  // R[k] = (Z[k] − conj Z[N−k]) / 2i. Requires 1 ≤ lo, hi ≤ n/2 ≤ maxFrameLength/2; an empty
  // band (lo > hi) adds nothing.
  void AddJointSpectrum(const TComplex* joint, int n, int lo, int hi);
  // Adds bins lo … hi of two channel spectra transformed separately (each of at least hi + 1
  // bins). Requires 0 ≤ lo and hi − lo < maxFrameLength/2.
  void AddSpectra(const TComplex* left, const TComplex* right, int lo, int hi);
  // Adds every cell and total of another histogram.
  void Add(const TStereoHistogram& other);

  // The energy of cell (column, row); column 0 … Columns − 1, row 0 … Rows − 1.
  double Cell(int column, int row) const { return Cells[static_cast<std::size_t>(row) * Columns + column]; }
  // All cells, row by row (phase), each row Columns cells wide (level).
  const std::vector<double>& AllCells() const { return Cells; }

  // Centres of a column in dB and of a row in degrees.
  static double ColumnLevel(int column) { return -LevelRangeDb + (column + 0.5) * LevelStepDb; }
  static double RowPhase(int row) { return -180.0 + (row + 0.5) * PhaseStepDegrees; }
  // The column and row a level difference (dB) and phase difference (degrees) fall in; the level
  // may lie outside the range (−1 or Columns), the phase is folded into (−180, 180] first.
  static int LevelColumn(double levelDb);
  static int PhaseRow(double phaseDegrees);

  double CellEnergy() const { return InCells; }  // the sum of all cells
  double TotalEnergy() const { return InCells + LeftBeyond + RightBeyond; }
  double LeftBeyond = 0.0;   // left louder than LevelRangeDb, or the right channel silent
  double RightBeyond = 0.0;  // right louder than LevelRangeDb, or the left channel silent
  long long Spectra = 0;     // spectra added so far (through Add, the other's too)

private:
  // Locates the `count` bins in the scratch arrays (the channels' parts, possibly each times
  // 2) and adds their energies times `scale`.
  void AddScaled(int count, double scale);
  void AddCarefully(const TComplex& left, const TComplex& right, double energy);
  double* Part(int index) { return Scratch.data() + static_cast<std::size_t>(index) * MaxBins; }

  std::vector<double> Cells;
  double InCells = 0.0;
  int MaxBins;
  // Five arrays of MaxBins doubles (the channels' four parts, the energies) and the cell indices.
  std::vector<double> Scratch;
  std::vector<int> Index;
};

// The FFT bins the band lowHz … highHz covers at N = frameLength points and sampleRate Hz (44100
// when 0 or negative), the way the vocal modes round it (engine/settings.h's BandBins).
TBinRange BandBins(double lowHz, double highHz, int frameLength, int sampleRate);

// One frame for the live preview, which holds the block's samples but not their spectrum before
// processing: windows left[0 … N−1] and right[0 … N−1] with frame's window, transforms them
// jointly in frame (its bins are overwritten) and adds bins band.Low … band.High to histogram.
// N = frame.Points. Allocates nothing.
void AddFrame(TStereoHistogram& histogram, TComplexFFT& frame, const double* left, const double* right, TBinRange band);
