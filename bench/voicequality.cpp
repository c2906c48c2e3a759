// How well the suggested vocal-removal settings do, against the defaults and against a grid
// search over the settings, on a mix made here: an accompaniment plus a voice placed at a known
// level and phase difference between the channels.
//
//   voicequality ACCOMPANIMENT VOICE PAN_DB TURN_DEG [VOICE_DB [SECONDS [DELAY [REVERB_DB]]]]
//     ACCOMPANIMENT  a stereo 44.1 kHz WAV file, FILE@S for the file from S seconds in (wrapping
//                    round), wide:SEED for the synthetic wide accompaniment, or band:SEED:PARTS for
//                    the synthetic band with any of the parts b (bass), k (kick), p (pads), or -
//     VOICE          a WAV file (its left or only channel; FILE@S from S seconds in), sung:SEED for
//                    the synthetic singer, steady:SEED for the same without vibrato
//     PAN_DB         the voice's level difference, left louder > 0
//     TURN_DEG       the voice's right channel turned ahead by this many degrees
//     VOICE_DB       the voice's RMS against the accompaniment's, dB (default 0)
//     SECONDS        length of the mix (default 40; the accompaniment's length if shorter)
//     DELAY          samples by which the voice's right channel lags its left (negative: the left
//                    lags), default 0
//     REVERB_DB      the voice's reverberation against its dry sound, dB, or - (default) for none
//
// Environment:
//   HUSHWAVE_TRY="p c A P N;…"  scores those settings (balance position, correction, tolerances,
//                               frame length) and the suggestion instead, without the grid search.
//   HUSHWAVE_GRID_FRAMES="N …"  the frame lengths the grid search tries (default all five).
//   HUSHWAVE_GRID_CLIMB=0       the grid search without its final single steps (the coarse grid).
//   HUSHWAVE_CACHE=FILE with HUSHWAVE_KEY=KEY  keeps every score and the grid's result for this mix
//                               in FILE under KEY (a name for the mix as given), so that a rerun
//                               scores only settings it has not seen.
//   HUSHWAVE_AIMED="A P N;…"    also prints where each analysed frame length finds the voice (a
//                               line "located") and scores those tolerances and frame lengths
//                               aimed at the voice as LocateVoice finds it at the analysed frame
//                               length nearest N, on a line "aimed": per entry its settings and
//                               SI-SDR.
//   HUSHWAVE_CENTRED="A P N;…"  the same at the centre, on a line "centred".
//
// Prints one line of fields separated by tabs, for bench/run-voicequality.sh and run-heldout.sh:
//   defaults: accompaniment SI-SDR dB, voice suppression dB; suggested: the same and the settings;
//   grid: the same and the settings; where the suggestion found the voice; the largest difference
//   between this program's split of the result and the engine's own output (a check that the
//   figures are those of the real engine; 0 when every score came from the cache); the seconds
//   the analysis and the suggestion took; the suggestion's confidence.
//
// The result of a setting is split exactly into what became of the voice and of the accompaniment:
// the removal gains of each bin are decided on the mix, by the engine's own rule, and applied to
// the voice's and the accompaniment's spectra separately (the pass is linear once the gains are
// fixed). Accompaniment SI-SDR compares voice-free accompaniment with the whole result, so voice
// left behind and accompaniment lost both count; voice suppression is the voice's energy before
// over after. Both are measured from 0.37 s in to 0.37 s before the end, clear of the fade-in.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "analysis/songanalysis.h"
#include "analysis/voicesettings.h"
#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "dsp/complexfft.h"
#include "tests/analysis/synthmix.h"
#include "tests/analysis/voiceengine.h"

namespace {

constexpr int Rate = 44100;
constexpr double Pi = 3.141592653589793;
constexpr std::size_t Margin = 16384;  // the measured stretch starts and ends this far in

// A WAV file as a stereo signal; PATH@S starts S seconds in, the skipped part moved to the end.
TStereoSignal ReadStereo(std::string path) {
  double startSeconds = 0.0;
  if (const auto at = path.rfind('@'); at != std::string::npos) {
    startSeconds = std::atof(path.c_str() + at + 1);
    path.resize(at);
  }
  TWaveRead reader;
  if (!reader.Open(path)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  TStereoSignal s{std::vector<double>(reader.SampleCount), std::vector<double>(reader.SampleCount)};
  const std::uint32_t got = reader.ReadAsDoubleStereo(s.Left.data(), s.Right.data(), reader.SampleCount);
  s.Left.resize(got);
  s.Right.resize(got);
  const auto skip = std::min<std::size_t>(got, static_cast<std::size_t>(startSeconds * Rate));
  std::rotate(s.Left.begin(), s.Left.begin() + static_cast<std::ptrdiff_t>(skip), s.Left.end());
  std::rotate(s.Right.begin(), s.Right.begin() + static_cast<std::ptrdiff_t>(skip), s.Right.end());
  return s;
}

TVoiceSettings ParseSettings(const std::string& text) {
  TVoiceSettings s;
  if (std::sscanf(text.c_str(), "p%d c%d A%lf P%d N%d", &s.BalancePosition, &s.PhaseCorrectionDegrees,
                  &s.AmpToleranceDb, &s.PhaseToleranceDegrees, &s.FrameLength) != 5) {
    std::fprintf(stderr, "unreadable settings in the cache: %s\n", text.c_str());
    std::exit(1);
  }
  return s;
}

std::string Describe(const TVoiceSettings& s) {
  char text[96];
  std::snprintf(text, sizeof text, "p%d c%+d A%.1f P%d N%d", s.BalancePosition, s.PhaseCorrectionDegrees,
                s.AmpToleranceDb, s.PhaseToleranceDegrees, s.FrameLength);
  return text;
}

struct TScore {
  double SiSdr = 0.0;
  double Suppression = 0.0;
};

// The mix, its two parts and, per frame length, their short-time spectra, so that a setting costs
// only the gains and two inverse transforms per frame.
class TSplitter {
public:
  TSplitter(TStereoSignal mix, TStereoSignal voice, TStereoSignal accompaniment)
      : Mix(std::move(mix)), Voice(std::move(voice)), Accompaniment(std::move(accompaniment)) {}

  // The result of removal with s, split: voice part and accompaniment part. The gains come from
  // the engine's own rule, or with `quick` from the rule restated on differences worked out once
  // per frame length (equal to rounding; the search runs on these, every reported figure on the
  // engine's rule).
  void Split(const TVoiceSettings& s, bool quick, TStereoSignal& voiceOut, TStereoSignal& accompanimentOut) {
    const TFrames& f = FramesOf(s.FrameLength);
    const int n = s.FrameLength;
    const std::size_t frames = Mix.Frames();
    const TRemovalRule rule(s, Rate);
    const int lo = rule.LowBin(), hi = rule.HighBin();
    const double offset = 20 * std::log10(s.Balance()), turn = 2 * s.PhaseCorrectionDegrees * Pi / 180;
    const double a = s.AmpToleranceDb, p = s.PhaseToleranceDegrees * Pi / 180;
    const auto quickGain = [&](double level, double phase) {
      const double d = std::fabs(level + offset);
      double phi = std::fabs(phase + turn);
      phi = phi >= 2 * Pi ? phi - 2 * Pi : phi > Pi ? 2 * Pi - phi : phi;
      return d < a && phi < p ? std::exp(-(RemovalGainSlope * (a - d) / a + RemovalGainSlope * (p - phi) / p)) : 1.0;
    };
    // The last frame starts at (Count − 1) · N/2, at or past the end of the song.
    const std::size_t span = (f.Count + 1) * static_cast<std::size_t>(n / 2);
    for (auto* out : {&voiceOut, &accompanimentOut}) {
      out->Left.assign(span, 0.0);
      out->Right.assign(span, 0.0);
    }
    std::vector<double> gains(static_cast<std::size_t>(hi - lo + 1));
    for (std::size_t j = 0; j < f.Count; ++j) {
      const TComplex* l = f.MixL.data() + j * f.Band;
      const TComplex* r = f.MixR.data() + j * f.Band;
      for (int k = lo; k <= hi; ++k) {
        const std::size_t b = j * f.Band + static_cast<std::size_t>(k - f.Lo);
        gains[static_cast<std::size_t>(k - lo)] = quick ? quickGain(f.Level[b], f.Phase[b])
                                                        : rule.Gain(l[k - f.Lo], r[k - f.Lo]);
      }
      const std::size_t start = j * static_cast<std::size_t>(n / 2);
      for (const auto& [spectra, out] :
           {std::pair{&f.Voice, &voiceOut}, std::pair{&f.Accompaniment, &accompanimentOut}}) {
        std::copy(spectra->begin() + static_cast<std::ptrdiff_t>(j * n),
                  spectra->begin() + static_cast<std::ptrdiff_t>((j + 1) * n), Fft->Data.begin());
        for (int k = lo; k <= hi; ++k) {
          const double g = gains[static_cast<std::size_t>(k - lo)];
          Fft->Data[static_cast<std::size_t>(k)].re *= g;
          Fft->Data[static_cast<std::size_t>(k)].im *= g;
          if (k < n / 2) {
            Fft->Data[static_cast<std::size_t>(n - k)].re *= g;
            Fft->Data[static_cast<std::size_t>(n - k)].im *= g;
          }
        }
        Fft->IFFT();
        for (int i = 0; i < n; ++i) {
          out->Left[start + static_cast<std::size_t>(i)] += Fft->Data[static_cast<std::size_t>(i)].re;
          out->Right[start + static_cast<std::size_t>(i)] += Fft->Data[static_cast<std::size_t>(i)].im;
        }
      }
    }
    for (auto* out : {&voiceOut, &accompanimentOut}) {
      out->Left.resize(frames);
      out->Right.resize(frames);
    }
  }

  TScore Score(const TVoiceSettings& s, bool quick = false) {
    const auto key = std::make_tuple(s.BalancePosition, s.PhaseCorrectionDegrees,
                                     static_cast<int>(std::lround(s.AmpToleranceDb * 10)), s.PhaseToleranceDegrees,
                                     s.FrameLength, quick);
    if (const auto found = Memo.find(key); found != Memo.end()) return found->second;
    TStereoSignal v, a;
    Split(s, quick, v, a);
    const std::size_t from = Margin, to = Mix.Frames() - Margin;
    double voiceIn = 0, voiceOut = 0, refRef = 0, estRef = 0, estEst = 0;
    for (std::size_t i = from; i < to; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        const double vin = ch ? Voice.Right[i] : Voice.Left[i];
        const double vout = ch ? v.Right[i] : v.Left[i];
        const double ref = ch ? Accompaniment.Right[i] : Accompaniment.Left[i];
        const double est = vout + (ch ? a.Right[i] : a.Left[i]);
        voiceIn += vin * vin;
        voiceOut += vout * vout;
        refRef += ref * ref;
        estRef += est * ref;
        estEst += est * est;
      }
    }
    // est = αref + e with α = <est, ref> / <ref, ref>; |e|² = |est|² − α²|ref|².
    const double alpha = estRef / refRef;
    const double target = alpha * alpha * refRef;
    const TScore score{10 * std::log10(target / std::max(estEst - target, 1e-300)),
                       10 * std::log10(voiceIn / std::max(voiceOut, 1e-300))};
    Memo[key] = score;
    return score;
  }

  // The largest difference between the split's sum and the engine's own pass over the mix.
  double CheckAgainstEngine(const TVoiceSettings& s) {
    TStereoSignal v, a, y;
    Split(s, false, v, a);
    RemoveVoice(s, Rate, Mix.Left, Mix.Right, y.Left, y.Right);
    double worst = 0.0;
    for (std::size_t i = 0; i < Mix.Frames(); ++i) {
      worst = std::max(worst, std::fabs(v.Left[i] + a.Left[i] - y.Left[i]));
      worst = std::max(worst, std::fabs(v.Right[i] + a.Right[i] - y.Right[i]));
    }
    return worst;
  }

private:
  struct TFrames {
    int N = 0;
    std::size_t Count = 0;
    int Lo = 0;
    std::size_t Band = 0;
    std::vector<TComplex> MixL, MixR;            // the band's bins of each frame, per channel
    std::vector<double> Level, Phase;            // their 20 log10(|L| / |R|) and arg L − arg R
    std::vector<TComplex> Voice, Accompaniment;  // joint spectra FFT(left + i·right), N per frame
  };

  // The frames of the engine's framing: Hann, N long, every N/2 from sample 0, zeros past the end.
  const TFrames& FramesOf(int n) {
    if (Frames && Frames->N == n) return *Frames;
    Frames = std::make_unique<TFrames>();
    Fft = std::make_unique<TComplexFFT>(n);
    Fft->MakeHanningWindow();
    TFrames& f = *Frames;
    f.N = n;
    const std::size_t frames = Mix.Frames();
    f.Count = (frames + static_cast<std::size_t>(n / 2) - 1) / static_cast<std::size_t>(n / 2) + 1;
    // Every setting works on the default band; the engine's rule must agree on its bins.
    const TBinRange band = BandBins(151.71551500583672, 10023.74467254545, n, Rate);
    const TRemovalRule rule(TVoiceSettings{50, 0, 3.0, 24, n}, Rate);
    if (rule.LowBin() != band.Low || rule.HighBin() != band.High) {
      std::fprintf(stderr, "band bins differ from the engine's\n");
      std::exit(1);
    }
    f.Lo = band.Low;
    f.Band = static_cast<std::size_t>(band.High - band.Low + 1);
    f.MixL.resize(f.Count * f.Band);
    f.MixR.resize(f.Count * f.Band);
    f.Level.resize(f.Count * f.Band);
    f.Phase.resize(f.Count * f.Band);
    f.Voice.resize(f.Count * static_cast<std::size_t>(n));
    f.Accompaniment.resize(f.Count * static_cast<std::size_t>(n));
    const auto load = [&](const TStereoSignal& s, std::size_t start) {
      for (int i = 0; i < n; ++i) {
        const std::size_t at = start + static_cast<std::size_t>(i);
        const double w = Fft->Window[static_cast<std::size_t>(i)];
        Fft->Data[static_cast<std::size_t>(i)] = at < frames ? TComplex(s.Left[at] * w, s.Right[at] * w) : TComplex();
      }
      Fft->FFT();
    };
    for (std::size_t j = 0; j < f.Count; ++j) {
      const std::size_t start = j * static_cast<std::size_t>(n / 2);
      load(Mix, start);
      for (std::size_t b = 0; b < f.Band; ++b) {
        const auto k = static_cast<std::size_t>(f.Lo) + b;
        const TComplex z = Fft->Data[k], m = Fft->Data[static_cast<std::size_t>(n) - k];
        const TComplex l((z.re + m.re) * 0.5, (z.im - m.im) * 0.5), r((z.im + m.im) * 0.5, (m.re - z.re) * 0.5);
        f.MixL[j * f.Band + b] = l;
        f.MixR[j * f.Band + b] = r;
        // As the rule reads them: a silent channel is at an infinite level difference, two are
        // level; the phase of a silent channel is 0.
        const double al = std::sqrt(l.Power()), ar = std::sqrt(r.Power());
        f.Level[j * f.Band + b] = al != 0 && ar != 0 ? 20 * std::log10(al / ar) : al == ar ? 0.0 : INFINITY;
        f.Phase[j * f.Band + b] = (al == 0 ? 0.0 : std::atan2(l.im, l.re)) - (ar == 0 ? 0.0 : std::atan2(r.im, r.re));
      }
      load(Voice, start);
      std::copy(Fft->Data.begin(), Fft->Data.end(), f.Voice.begin() + static_cast<std::ptrdiff_t>(j * n));
      load(Accompaniment, start);
      std::copy(Fft->Data.begin(), Fft->Data.end(), f.Accompaniment.begin() + static_cast<std::ptrdiff_t>(j * n));
    }
    return f;
  }

  TStereoSignal Mix, Voice, Accompaniment;
  std::unique_ptr<TFrames> Frames;
  std::unique_ptr<TComplexFFT> Fft;
  std::map<std::tuple<int, int, int, int, int, bool>, TScore> Memo;
};

// The scores and grid results of one mix kept on disk (HUSHWAVE_CACHE, HUSHWAVE_KEY): one line per
// entry, "KEY<tab>WHAT<tab>VALUE", WHAT being a setting (its score) or the grid's name (its best
// setting). Lines are appended whole, so runs of different mixes may share the file.
class TScoreCache {
public:
  TScoreCache() {
    const char* path = std::getenv("HUSHWAVE_CACHE");
    const char* key = std::getenv("HUSHWAVE_KEY");
    if (!path || !key) return;
    Path = path;
    Key = key;
    std::ifstream in(Path);
    for (std::string line; std::getline(in, line);) {
      const auto a = line.find('\t'), b = line.find('\t', a + 1);
      if (a == std::string::npos || b == std::string::npos || line.compare(0, a, Key) != 0 || a != Key.size()) continue;
      Entries[line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    }
  }
  std::optional<std::string> Find(const std::string& what) const {
    const auto found = Entries.find(what);
    return found == Entries.end() ? std::nullopt : std::optional(found->second);
  }
  void Put(const std::string& what, const std::string& value) {
    Entries[what] = value;
    if (Path.empty()) return;
    const std::string line = Key + "\t" + what + "\t" + value + "\n";
    if (std::FILE* f = std::fopen(Path.c_str(), "a")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
    }
  }

private:
  std::string Path, Key;
  std::map<std::string, std::string> Entries;
};

// A setting's score by the engine's rule, from the cache when it holds it.
TScore CachedScore(TSplitter& splitter, TScoreCache& cache, const TVoiceSettings& s, bool& computed) {
  const std::string what = Describe(s);
  if (const auto hit = cache.Find(what)) {
    TScore score;
    if (std::sscanf(hit->c_str(), "%lf %lf", &score.SiSdr, &score.Suppression) == 2) return score;
  }
  const TScore score = splitter.Score(s);
  char value[64];
  std::snprintf(value, sizeof value, "%.4f %.4f", score.SiSdr, score.Suppression);
  cache.Put(what, value);
  computed = true;
  return score;
}

// The grid: for each frame length, the aims around where the voice was put (±2 balance positions,
// ±2° of correction), the centre and the suggestion's aim, at middling tolerances; then every
// pair of tolerances from a coarse grid at the best aim; then (with `climb`) single steps of every
// setting while one improves. The best of the frame lengths given.
TVoiceSettings GridSearch(TSplitter& splitter, double panDb, double turnDegrees, const TVoiceSettings& suggested,
                          const std::vector<int>& frameLengths, bool climb) {
  const int truthP = static_cast<int>(std::lround(100.0 / (1.0 + std::pow(10.0, -panDb / 20.0))));
  const int truthC = static_cast<int>(std::lround(turnDegrees / 2.0));
  const auto better = [&](const TVoiceSettings& a, const TVoiceSettings& b) {
    return splitter.Score(a, true).SiSdr > splitter.Score(b, true).SiSdr;
  };
  const auto valid = [](const TVoiceSettings& s) {
    return s.BalancePosition >= 1 && s.BalancePosition <= 99 && std::abs(s.PhaseCorrectionDegrees) <= 45 &&
           s.AmpToleranceDb >= 0.05 && s.AmpToleranceDb <= 6.05 && s.PhaseToleranceDegrees >= 1 &&
           s.PhaseToleranceDegrees <= 60;
  };
  TVoiceSettings overall = VoiceRemovalDefaults;
  for (const int n : frameLengths) {
    std::vector<std::pair<int, int>> aims = {{50, 0}, {suggested.BalancePosition, suggested.PhaseCorrectionDegrees}};
    for (int dp = -2; dp <= 2; ++dp) {
      for (int dc = -2; dc <= 2; ++dc) aims.emplace_back(truthP + dp, truthC + dc);
    }
    TVoiceSettings best{50, 0, 2.0, 20, n};
    for (const auto& [p, c] : aims) {
      const TVoiceSettings s{p, c, 2.0, 20, n};
      if (valid(s) && better(s, best)) best = s;
    }
    for (const double a : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0}) {
      for (const int ph : {5, 10, 15, 20, 30, 45, 60}) {
        const TVoiceSettings s{best.BalancePosition, best.PhaseCorrectionDegrees, a, ph, n};
        if (better(s, best)) best = s;
      }
    }
    for (bool moved = climb; moved;) {
      moved = false;
      const TVoiceSettings from = best;
      for (const int step : {-1, 1}) {
        TVoiceSettings options[] = {from, from, from, from, from, from, from, from};
        options[0].BalancePosition += step;
        options[1].PhaseCorrectionDegrees += step;
        options[2].AmpToleranceDb = std::round((from.AmpToleranceDb + 0.1 * step) * 10) / 10;
        options[3].AmpToleranceDb = std::round((from.AmpToleranceDb + 0.3 * step) * 10) / 10;
        options[4].PhaseToleranceDegrees += step;
        options[5].PhaseToleranceDegrees += 3 * step;
        options[6].BalancePosition += step;
        options[6].PhaseCorrectionDegrees += step;
        options[7].BalancePosition += step;
        options[7].PhaseCorrectionDegrees -= step;
        for (const auto& s : options) {
          if (valid(s) && better(s, best)) {
            best = s;
            moved = true;
          }
        }
      }
    }
    if (better(best, overall)) overall = best;
  }
  return overall;
}

// The frame lengths of HUSHWAVE_GRID_FRAMES, or all five.
std::vector<int> GridFrames() {
  std::vector<int> frames;
  if (const char* text = std::getenv("HUSHWAVE_GRID_FRAMES")) {
    std::istringstream in(text);
    for (int n; in >> n;) frames.push_back(n);
  }
  if (frames.empty()) frames = {2048, 4096, 8192, 16384, 32768};
  return frames;
}

TStereoSignal MakeAccompaniment(const std::string& source, std::size_t frames) {
  if (source.rfind("wide:", 0) == 0)
    return WideAccompaniment(static_cast<unsigned>(std::atoi(source.c_str() + 5)), frames, Rate);
  if (source.rfind("band:", 0) == 0) {
    const auto colon = source.find(':', 5);
    const std::string parts = colon == std::string::npos ? "" : source.substr(colon + 1);
    const TBandParts with{parts.find('b') != std::string::npos, parts.find('k') != std::string::npos,
                          parts.find('p') != std::string::npos};
    return SyntheticBand(static_cast<unsigned>(std::atoi(source.c_str() + 5)), frames, Rate, with);
  }
  return ReadStereo(source);
}

std::vector<double> MakeVoice(const std::string& source, std::size_t frames) {
  for (const auto& [prefix, vibrato] : {std::pair{"sung:", true}, std::pair{"steady:", false}}) {
    const std::string p = prefix;
    if (source.rfind(p, 0) == 0)
      return SungVoice(static_cast<unsigned>(std::atoi(source.c_str() + p.size())), frames, Rate, vibrato);
  }
  const TStereoSignal read = ReadStereo(source);
  std::vector<double> voice(frames);
  for (std::size_t i = 0; i < frames; ++i) voice[i] = read.Left.empty() ? 0.0 : read.Left[i % read.Frames()];
  return voice;
}

// The settings of the variable `name` ("A P N;…"): those tolerances and frame lengths, aimed at
// the voice as located at the analysed frame length nearest each N, or with `centred` at the
// centre.
std::vector<TVoiceSettings> ListedSettings(const TSongAnalysis& analysis, const char* name, bool centred) {
  std::vector<TVoiceSettings> aimed;
  const char* text = std::getenv(name);
  if (!text || analysis.Histograms.empty()) return aimed;
  for (const char* at = text; *at;) {
    TVoiceSettings s;
    int used = 0;
    if (std::sscanf(at, " %lf %d %d%n", &s.AmpToleranceDb, &s.PhaseToleranceDegrees, &s.FrameLength, &used) != 3) break;
    at += used;
    while (*at == ';' || *at == ' ') ++at;
    if (centred) {
      aimed.push_back(s);
      continue;
    }
    const TViewHistogram* nearest = &analysis.Histograms.front();
    for (const auto& h : analysis.Histograms) {
      if (std::abs(std::log2(static_cast<double>(h.View.FrameLength) / s.FrameLength)) <
          std::abs(std::log2(static_cast<double>(nearest->View.FrameLength) / s.FrameLength)))
        nearest = &h;
    }
    const TVoiceCluster v = LocateVoice(nearest->Histogram);
    if (v.Found) {
      s.BalancePosition = static_cast<int>(
          std::clamp(std::lround(100.0 / (1.0 + std::pow(10.0, -v.LevelDb / 20.0))), 1L, 99L));
      s.PhaseCorrectionDegrees = static_cast<int>(std::clamp(std::lround(-v.PhaseDegrees / 2.0), -45L, 45L));
    }
    aimed.push_back(s);
  }
  return aimed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: voicequality ACCOMPANIMENT VOICE PAN_DB TURN_DEG [VOICE_DB [SECONDS [DELAY [REVERB_DB]]]]\n");
    return 2;
  }
  const std::string accompanimentSource = argv[1], voiceSource = argv[2];
  const double panDb = std::atof(argv[3]), turnDegrees = std::atof(argv[4]);
  const double voiceDb = argc > 5 ? std::atof(argv[5]) : 0.0;
  const double seconds = argc > 6 ? std::atof(argv[6]) : 40.0;
  const int delay = argc > 7 ? std::atoi(argv[7]) : 0;
  const std::string reverb = argc > 8 ? argv[8] : "-";
  auto frames = static_cast<std::size_t>(seconds * Rate);

  TStereoSignal accompaniment = MakeAccompaniment(accompanimentSource, frames);
  frames = std::min(frames, accompaniment.Frames());
  accompaniment.Left.resize(frames);
  accompaniment.Right.resize(frames);

  std::vector<double> voice = MakeVoice(voiceSource, frames);
  const double level = std::sqrt((Rms(accompaniment.Left) * Rms(accompaniment.Left) +
                                  Rms(accompaniment.Right) * Rms(accompaniment.Right)) /
                                 2) *
                       std::pow(10.0, voiceDb / 20.0) / Rms(voice);
  for (auto& x : voice) x *= level;
  TStereoSignal placed = PlaceVoice(voice, panDb, turnDegrees);
  DelayRight(placed, delay);
  if (reverb != "-") {
    unsigned seed = 1;
    for (const char c : voiceSource) seed = seed * 31 + static_cast<unsigned char>(c);
    placed = Reverberate(placed, seed, Rate, std::atof(reverb.c_str()));
  }
  // The mix as a 16-bit file, the way a song reaches the analysis and the engine, both parts scaled
  // alike so that its peak is at −6 dB; the accompaniment's reference is what the file holds
  // besides the voice, so that the parts add up to the engine's input exactly.
  double peak = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    peak = std::max(
        {peak, std::fabs(accompaniment.Left[i] + placed.Left[i]), std::fabs(accompaniment.Right[i] + placed.Right[i])});
  }
  if (peak > 0.0) {
    for (auto* channel : {&accompaniment.Left, &accompaniment.Right, &placed.Left, &placed.Right}) {
      for (double& x : *channel) x *= 0.5 / peak;
    }
  }
  const auto dir = std::filesystem::temp_directory_path() / ("hushwave-voicequality-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto mixPath = dir / "mix.wav";
  {
    TStereoSignal mix{accompaniment.Left, accompaniment.Right};
    for (std::size_t i = 0; i < frames; ++i) {
      mix.Left[i] += placed.Left[i];
      mix.Right[i] += placed.Right[i];
    }
    TWaveWrite writer;
    if (!writer.Open(mixPath, Rate, 16, 2) ||
        !writer.WriteInDoubleStereo(mix.Left.data(), mix.Right.data(), static_cast<std::uint32_t>(frames)) ||
        !writer.Close()) {
      std::fprintf(stderr, "cannot write %s\n", mixPath.c_str());
      return 1;
    }
  }
  TStereoSignal mix = ReadStereo(mixPath.string());
  for (std::size_t i = 0; i < frames; ++i) {
    accompaniment.Left[i] = mix.Left[i] - placed.Left[i];
    accompaniment.Right[i] = mix.Right[i] - placed.Right[i];
  }

  const auto started = std::chrono::steady_clock::now();
  const TSongAnalysis analysis = AnalyseSong(mixPath, TAnalysisOptions{});
  const TVoiceSuggestion suggestion = SuggestVoiceSettings(analysis.Histograms);
  const double suggestSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::filesystem::remove_all(dir);

  TSplitter splitter(mix, placed, accompaniment);
  // With HUSHWAVE_TRY="p c A P N;…" in the environment: the scores of those settings alone.
  if (const char* tries = std::getenv("HUSHWAVE_TRY")) {
    for (const char* at = tries; *at;) {
      TVoiceSettings s;
      int used = 0;
      if (std::sscanf(at, " %d %d %lf %d %d%n", &s.BalancePosition, &s.PhaseCorrectionDegrees, &s.AmpToleranceDb,
                      &s.PhaseToleranceDegrees, &s.FrameLength, &used) != 5) {
        break;
      }
      const TScore score = splitter.Score(s);
      std::printf("%s\t%.2f\t%.2f\n", Describe(s).c_str(), score.SiSdr, score.Suppression);
      at += used;
      while (*at == ';' || *at == ' ') ++at;
    }
    const TScore score = splitter.Score(suggestion.Settings);
    std::printf("suggested %s\t%.2f\t%.2f\tconfidence %s\n", Describe(suggestion.Settings).c_str(), score.SiSdr,
                score.Suppression, ConfidenceName(suggestion.Confidence));
    return 0;
  }
  TScoreCache cache;
  bool computed = false;
  const TScore defaults = CachedScore(splitter, cache, VoiceRemovalDefaults, computed);
  const TScore suggested = CachedScore(splitter, cache, suggestion.Settings, computed);
  // The grid is named by the frame lengths it searches; its search starts at the suggestion's aim
  // the first time only, so a cached result does not follow later suggestions.
  const std::vector<int> gridFrames = GridFrames();
  const char* climbing = std::getenv("HUSHWAVE_GRID_CLIMB");
  const bool climb = !climbing || std::string(climbing) != "0";
  std::string gridName = climb ? "grid" : "coarse grid";
  for (const int n : gridFrames) gridName += " " + std::to_string(n);
  TVoiceSettings gridSettings;
  if (const auto hit = cache.Find(gridName)) {
    gridSettings = ParseSettings(*hit);
  } else {
    gridSettings = GridSearch(splitter, panDb, turnDegrees, suggestion.Settings, gridFrames, climb);
    cache.Put(gridName, Describe(gridSettings));
  }
  const TScore grid = CachedScore(splitter, cache, gridSettings, computed);
  const double check = computed ? std::max(splitter.CheckAgainstEngine(VoiceRemovalDefaults),
                                           splitter.CheckAgainstEngine(suggestion.Settings))
                                : 0.0;

  std::printf("%.2f\t%.2f\t%.2f\t%.2f\t%s\t%.2f\t%.2f\t%s\t%+.2f dB %+.1f° share %.2f\t%.1e\t%.2f\t%s\n",
              defaults.SiSdr, defaults.Suppression, suggested.SiSdr, suggested.Suppression,
              Describe(suggestion.Settings).c_str(), grid.SiSdr, grid.Suppression, Describe(gridSettings).c_str(),
              suggestion.Voice.LevelDb, suggestion.Voice.PhaseDegrees, suggestion.Voice.Share, check, suggestSeconds,
              ConfidenceName(suggestion.Confidence));
  const std::vector<TVoiceSettings> aimed = ListedSettings(analysis, "HUSHWAVE_AIMED", false);
  const std::vector<TVoiceSettings> centred = ListedSettings(analysis, "HUSHWAVE_CENTRED", true);
  if (!aimed.empty()) {
    // Where each analysed frame length finds the voice: found, level, phase, their spreads, share,
    // the peak's half-width and share.
    std::printf("located");
    for (const auto& h : analysis.Histograms) {
      const TVoiceCluster v = LocateVoice(h.Histogram);
      std::printf("\tN%d %d %.2f %.1f %.2f %.1f %.3f %.1f %.5f", h.View.FrameLength, v.Found ? 1 : 0, v.LevelDb,
                  v.PhaseDegrees, v.LevelSpreadDb, v.PhaseSpreadDegrees, v.Share, v.PeakHalfWidth, v.PeakShare);
    }
    std::printf("\n");
    std::printf("aimed");
    for (const auto& s : aimed) {
      bool ignored = false;
      std::printf("\t%s=%.2f", Describe(s).c_str(), CachedScore(splitter, cache, s, ignored).SiSdr);
    }
    std::printf("\n");
  }
  if (!centred.empty()) {
    std::printf("centred");
    for (const auto& s : centred) {
      bool ignored = false;
      std::printf("\t%s=%.2f", Describe(s).c_str(), CachedScore(splitter, cache, s, ignored).SiSdr);
    }
    std::printf("\n");
  }
  return 0;
}
