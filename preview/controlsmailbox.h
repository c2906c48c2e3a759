#pragma once

#include <cstdint>
#include <mutex>

#include "preview/previewcontrols.h"

// The latest control positions, handed from the GUI thread (the only writer) to the preview
// thread (the only reader). A short lock keeps every copy whole; neither side holds it for more
// than a struct copy, and the sound device's callback never touches it.
class TControlsMailbox {
public:
  void Publish(const TPreviewControls& controls) {
    std::lock_guard lock(Mutex);
    Value = controls;
    ++Generation;
  }
  // One consistent set; generation counts the publications so far.
  TPreviewControls Take(std::uint64_t* generation = nullptr) const {
    std::lock_guard lock(Mutex);
    if (generation) *generation = Generation;
    return Value;
  }

private:
  mutable std::mutex Mutex;
  TPreviewControls Value;
  std::uint64_t Generation = 0;
};
