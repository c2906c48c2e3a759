// The LV2 entry points of the bundle: the ports of each plugin, and their values handed to the
// live streams as the engine's settings.

#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <bit>
#include <new>

#include "lv2/livekey.h"
#include "lv2/livevocal.h"
#include "lv2/pluginports.h"

namespace {

// Reads a control port, with its default standing in while the host has connected none.
float Control(const float* port, float fallback) { return port ? *port : fallback; }

struct TVocalPlugin {
  explicit TVocalPlugin(double rate) : Stream(rate) {}
  TLiveVocalRemover Stream;
  float* Ports[VocalPorts::Count] = {};
  // The control values the settings were last made from, as stored: a host that hands over a few
  // frames per call mostly repeats them, and the scales' conversions cost more than such a call's
  // own work. (Compared bit for bit, a NaN the host leaves in a port counts as unchanged.)
  std::uint32_t Controls[VocalPorts::FrameSize - VocalPorts::Mode + 1] = {};
  bool Made = false;
  TSettings Settings;
  // The wet port's value as stored, and the share it stands for.
  std::uint32_t WetValue = std::bit_cast<std::uint32_t>(VocalDefaults.Wet);
  double Wet = 1.0;
};

struct TKeyPlugin {
  explicit TKeyPlugin(double rate) : Stream(rate) {}
  TLiveKeyShift Stream;
  float* Ports[KeyPorts::Count] = {};
  // The key port's value as stored, and the semitones it stands for.
  std::uint32_t KeyValue = 0;
  int Key = 0;
};

template <typename Plugin>
LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
  try {
    return new Plugin(rate);
  } catch (...) {
    return nullptr;
  }
}

template <typename Plugin>
void ConnectPort(LV2_Handle handle, std::uint32_t port, void* data) {
  auto* plugin = static_cast<Plugin*>(handle);
  if (port < std::size(plugin->Ports)) plugin->Ports[port] = static_cast<float*>(data);
}

template <typename Plugin>
void Activate(LV2_Handle handle) {
  static_cast<Plugin*>(handle)->Stream.Reset();
}

template <typename Plugin>
void Cleanup(LV2_Handle handle) {
  delete static_cast<Plugin*>(handle);
}

const void* ExtensionData(const char*) { return nullptr; }

void RunVocal(LV2_Handle handle, std::uint32_t frames) {
  auto& plugin = *static_cast<TVocalPlugin*>(handle);
  float* const* p = plugin.Ports;
  const float wet = Control(p[VocalPorts::Wet], VocalDefaults.Wet);
  if (std::bit_cast<std::uint32_t>(wet) != plugin.WetValue) {
    plugin.WetValue = std::bit_cast<std::uint32_t>(wet);
    plugin.Wet = std::clamp(wet, 0.0f, 100.0f) / 100.0;
  }
  // The other controls matter only where the stream makes a frame; the values are compared one
  // port at a time, as they are read.
  if (plugin.Stream.ReadsSettings(frames)) {
    constexpr float Defaults[] = {VocalDefaults.Mode,     VocalDefaults.AmpTolerance,    VocalDefaults.PhaseTolerance,
                                  VocalDefaults.Balance,  VocalDefaults.PhaseCorrection, VocalDefaults.BandLow,
                                  VocalDefaults.BandHigh, VocalDefaults.FullRange,       VocalDefaults.FrameSize};
    float values[std::size(Defaults)];
    bool same = plugin.Made;
    for (std::size_t i = 0; i < std::size(Defaults); ++i) {
      values[i] = Control(p[VocalPorts::Mode + i], Defaults[i]);
      const auto stored = std::bit_cast<std::uint32_t>(values[i]);
      same = same && stored == plugin.Controls[i];
      plugin.Controls[i] = stored;
    }
    if (!same) {
      plugin.Settings = VocalSettings(TVocalControls{values[0], values[1], values[2], values[3], values[4], values[5],
                                                     values[6], values[7], values[8]});
      plugin.Made = true;
    }
  }
  if (p[VocalPorts::InLeft] && p[VocalPorts::InRight] && p[VocalPorts::OutLeft] && p[VocalPorts::OutRight])
    plugin.Stream.Process(p[VocalPorts::InLeft], p[VocalPorts::InRight], p[VocalPorts::OutLeft],
                          p[VocalPorts::OutRight], frames, plugin.Settings, plugin.Wet);
  if (p[VocalPorts::Latency]) *p[VocalPorts::Latency] = static_cast<float>(plugin.Stream.Latency());
}

void RunKey(LV2_Handle handle, std::uint32_t frames) {
  auto& plugin = *static_cast<TKeyPlugin*>(handle);
  float* const* p = plugin.Ports;
  const float value = Control(p[KeyPorts::Key], 0.0f);
  if (std::bit_cast<std::uint32_t>(value) != plugin.KeyValue) {
    plugin.KeyValue = std::bit_cast<std::uint32_t>(value);
    plugin.Key = KeyOf(value);
  }
  const int key = plugin.Key;
  if (p[KeyPorts::InLeft] && p[KeyPorts::InRight] && p[KeyPorts::OutLeft] && p[KeyPorts::OutRight])
    plugin.Stream.Process(p[KeyPorts::InLeft], p[KeyPorts::InRight], p[KeyPorts::OutLeft], p[KeyPorts::OutRight],
                          frames, key);
  if (p[KeyPorts::Latency]) *p[KeyPorts::Latency] = static_cast<float>(plugin.Stream.Latency());
}

const LV2_Descriptor Descriptors[] = {
    {VocalRemoverUri, Instantiate<TVocalPlugin>, ConnectPort<TVocalPlugin>, Activate<TVocalPlugin>, RunVocal, nullptr,
     Cleanup<TVocalPlugin>, ExtensionData},
    {KeyChangeUri, Instantiate<TKeyPlugin>, ConnectPort<TKeyPlugin>, Activate<TKeyPlugin>, RunKey, nullptr,
     Cleanup<TKeyPlugin>, ExtensionData},
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
  return index < std::size(Descriptors) ? &Descriptors[index] : nullptr;
}
