#pragma once

#include <vector>

#include "analysis/songanalysis.h"
#include "analysis/stereohistogram.h"

// Settings of the vocal modes as their controls can express them, in physical units. Every value
// lies on its control's scale: the balance bar's integer position, whole degrees, tenths of a dB,
// one of the five frame lengths.
struct TVoiceSettings {
  // Balance bar position p, 1 … 99 (50 = centre). The vocal modes multiply |L| / |R| by
  // Balance() = (100 − p) / p, so p above 50 aims at material louder on the left: a voice sitting
  // at a level difference of x dB (left louder) wants p = 100 / (1 + 10^(−x / 20)).
  int BalancePosition = 50;
  // −45 … 45 degrees. The vocal modes add twice this to arg L − arg R, so a voice whose phase
  // difference is δ (left leading by δ) wants a correction of −δ / 2.
  int PhaseCorrectionDegrees = 0;
  double AmpToleranceDb = 3.0;     // 0.1 … 6.0, a whole number of tenths
  int PhaseToleranceDegrees = 24;  // 1 … 60
  int FrameLength = 16384;         // 2048, 4096, 8192, 16384 or 32768

  double Balance() const { return (100.0 - BalancePosition) / BalancePosition; }
  bool operator==(const TVoiceSettings&) const = default;
};

// The vocal-removal defaults: centred, no correction, 3.0 dB, 24 degrees, 16384 samples.
inline constexpr TVoiceSettings VoiceRemovalDefaults{};

// Where the voice sits in a histogram: the centre of the most prominent compact cluster of energy
// within reach of the balance and phase controls, and how widely it spreads.
struct TVoiceCluster {
  bool Found = false;          // a cluster stands out of the background
  double LevelDb = 0.0;        // its centre: ΔL = 20 log10(|L| / |R|), left louder > 0
  double PhaseDegrees = 0.0;   // its centre: δ = arg L − arg R, left leading > 0
  double LevelSpreadDb = 0.0;  // energy-weighted RMS distance from the centre
  double PhaseSpreadDegrees = 0.0;
  double Share = 0.0;  // the cluster's part of the band's energy, 0 … 1
  // How far from its peak the smoothed histogram stays above half the peak's height, in cells
  // (0.1 dB, 1°), the larger of the two axes'; and the peak cell's part of the band's energy.
  double PeakHalfWidth = 0.0;
  double PeakShare = 0.0;
};

// Why the suggestion is what it is.
enum class TSuggestionBasis {
  NoVoice,  // no cluster stands out of the histogram, or too faint a one to aim at: the defaults
  Centred,  // the voice sits where the defaults aim and cannot be told apart from the band: the defaults
  Aimed,    // the controls aimed at the voice: off the centre, or standing out at it
};

// How sure the suggestion is that it does better than the defaults, or no worse.
enum class TSuggestionConfidence { Low, Medium, High };

struct TVoiceSuggestion {
  TVoiceCluster Voice;  // as found in the histogram the suggestion decided by (the 4096-sample view)
  TVoiceSettings Settings;
  TSuggestionBasis Basis = TSuggestionBasis::NoVoice;
  TSuggestionConfidence Confidence = TSuggestionConfidence::Low;
  // Whether the voice's cluster is compact (its spreads within those a placed voice over light
  // accompaniment shows), for the few words that say why.
  bool Narrow = false;
};

// The point of the stereo field the settings aim at: level difference −20 log10(Balance) dB and
// phase difference −2 · correction degrees, where a voice they suit sits.
struct TFieldPoint {
  double LevelDb = 0.0;
  double PhaseDegrees = 0.0;
};
TFieldPoint AimOf(const TVoiceSettings& settings);

// The words that go beside a suggestion, for the front ends to put in their own language: the
// voice's place rounded as shown (a tenth of a dB, whole degrees), to which side, and whether a
// phase difference is worth naming.
struct TSuggestionSummary {
  TSuggestionBasis Basis = TSuggestionBasis::NoVoice;
  TSuggestionConfidence Confidence = TSuggestionConfidence::Low;
  double LevelDb = 0.0;  // |level difference|, rounded to a tenth of a dB
  bool Left = false;     // the voice is louder on the left
  int PhaseDegrees = 0;  // the phase difference, rounded, 0 when too small to name (under 3°)
  bool Narrow = false;
};
TSuggestionSummary Summarise(const TVoiceSuggestion& suggestion);

// A short English name of a confidence, for logs and benchmarks ("low", "medium", "high").
const char* ConfidenceName(TSuggestionConfidence confidence);

// Finds the voice cluster of one histogram (see the .cpp for the method). Pure; allocates its
// working arrays per call (about 6 MB); any thread.
TVoiceCluster LocateVoice(const TStereoHistogram& histogram);

// Chooses settings for vocal removal from the histograms of a song, one per analysed frame
// length (TSongAnalysis::Histograms): where the voice's cluster holds enough of the band's energy
// and stands clear of the centre, or dominates the centre in a sharp peak, balance and correction
// aimed at it with the tolerances and analysed frame length the method names for its kind;
// otherwise the defaults, with the reason (see the .cpp for the method). Every value lies on its control's scale. Pure
// and deterministic; any thread; about a tenth of a second, whatever the song's length. Without histograms, or when no
// cluster stands out, it returns the defaults with Voice.Found false.
TVoiceSuggestion SuggestVoiceSettings(const std::vector<TViewHistogram>& histograms);
