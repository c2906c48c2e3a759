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
};

struct TVoiceSuggestion {
  TVoiceCluster Voice;  // as found in the histogram of the chosen frame length
  // The removal defaults when no voice was found, or when it sits where the defaults already aim
  // and the model cannot tell clearly that other settings would do better.
  TVoiceSettings Settings;
  // What the model expects the accompaniment's SI-SDR in the result to gain over the song as it
  // is (dB; the voice left behind and the accompaniment taken away both count), the mean of the
  // readings of the voice's spread that score the candidate, with the suggested settings and
  // with the defaults (at the analysed frame length nearest theirs); and how far the suggestion
  // and the defaults fall short of the best under the less favourable of those readings (their
  // regrets, dB). For display and comparison only.
  double ExpectedGainDb = 0.0;
  double DefaultsGainDb = 0.0;
  double Regret = 0.0;
  double DefaultsRegret = 0.0;
};

// Finds the voice cluster of one histogram, for showing where the voice sits (see the .cpp for
// the method). Pure; allocates its working arrays per call (about 6 MB); any thread.
TVoiceCluster LocateVoice(const TStereoHistogram& histogram);

// Chooses settings for vocal removal from the histograms of a song, one per analysed frame
// length (TSongAnalysis::Histograms): balance and correction aimed at the voice cluster, the two
// tolerances that the model of the cluster expects to take most of the voice and least of the
// rest, and the analysed frame length that does that best (see the .cpp for the method). Every
// value lies on its control's scale. Pure and deterministic; any thread; about a tenth of a
// second per histogram, whatever the song's length. Without histograms, or when no cluster
// stands out, it returns the defaults with Voice.Found false.
TVoiceSuggestion SuggestVoiceSettings(const std::vector<TViewHistogram>& histograms);
