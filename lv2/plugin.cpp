// The LV2 entry points of the bundle: the ports of each plugin, and their values handed to the
// live streams as the engine's settings.

#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
};

struct TKeyPlugin {
  explicit TKeyPlugin(double rate) : Stream(rate) {}
  TLiveKeyShift Stream;
  float* Ports[KeyPorts::Count] = {};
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
  const TSettings settings = VocalSettings(TVocalControls{
      Control(p[VocalPorts::Mode], VocalDefaults.Mode),
      Control(p[VocalPorts::AmpTolerance], VocalDefaults.AmpTolerance),
      Control(p[VocalPorts::PhaseTolerance], VocalDefaults.PhaseTolerance),
      Control(p[VocalPorts::Balance], VocalDefaults.Balance),
      Control(p[VocalPorts::PhaseCorrection], VocalDefaults.PhaseCorrection),
      Control(p[VocalPorts::BandLow], VocalDefaults.BandLow),
      Control(p[VocalPorts::BandHigh], VocalDefaults.BandHigh),
      Control(p[VocalPorts::FullRange], VocalDefaults.FullRange),
      Control(p[VocalPorts::FrameSize], VocalDefaults.FrameSize),
  });
  const double wet = std::clamp(Control(p[VocalPorts::Wet], VocalDefaults.Wet), 0.0f, 100.0f) / 100.0;
  if (p[VocalPorts::InLeft] && p[VocalPorts::InRight] && p[VocalPorts::OutLeft] && p[VocalPorts::OutRight])
    plugin.Stream.Process(p[VocalPorts::InLeft], p[VocalPorts::InRight], p[VocalPorts::OutLeft],
                          p[VocalPorts::OutRight], frames, settings, wet);
  if (p[VocalPorts::Latency]) *p[VocalPorts::Latency] = static_cast<float>(plugin.Stream.Latency());
}

void RunKey(LV2_Handle handle, std::uint32_t frames) {
  auto& plugin = *static_cast<TKeyPlugin*>(handle);
  float* const* p = plugin.Ports;
  const int key = KeyOf(Control(p[KeyPorts::Key], 0.0f));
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
