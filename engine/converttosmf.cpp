#include "engine/engine.h"
#include "midi/wavetomidi.h"

namespace {
// The vocal band: its level decides whether a frame sounds, its top bounds the pitch found.
constexpr double LowestVoiceHz = 95.0;
constexpr double HighestVoiceHz = 990.0;
}  // namespace

bool TEngine::ConvertToSMF(const std::filesystem::path& wavPath, const std::filesystem::path& midPath) {
  TWaveToMidi transcription(wavPath, MidiParam.tempo, MidiParam.quantize, MidiParam.threshold, LowestVoiceHz,
                            HighestVoiceHz);
  return transcription.WriteToSMF(midPath, MidiParam.beats, MidiParam.base, MidiParam.program, MidiParam.velocity);
}
