#pragma once

#include <mutex>
#include <utility>

#include "analysis/stereohistogram.h"

// The playing block's stereo histogram, handed from the preview thread (the only writer) to the
// GUI thread (the only reader). Put copies into a histogram made by the constructor and Take
// swaps it with the reader's own, so after construction nothing is allocated on either side as
// long as every histogram involved was made for the same frame length. The lock is held for one
// copy (1.4 MB, a fraction of a millisecond) or one swap; a reader that is slow to come back
// simply finds the latest block.
class THistogramMailbox {
public:
  explicit THistogramMailbox(int frameLength) : Shared(frameLength), Latest(frameLength) {}

  // Preview thread.
  void Put(const TStereoHistogram& histogram) {
    std::lock_guard lock(Mutex);
    Shared = histogram;
    Fresh = true;
  }
  // Reader's thread: the histogram put last, when there is one not taken yet, else nullptr. It
  // stays valid and unchanged until the next Take.
  const TStereoHistogram* Take() {
    std::lock_guard lock(Mutex);
    if (!Fresh) return nullptr;
    std::swap(Shared, Latest);
    Fresh = false;
    return &Latest;
  }

private:
  std::mutex Mutex;
  TStereoHistogram Shared;  // under Mutex
  bool Fresh = false;       // under Mutex
  TStereoHistogram Latest;  // the reader's
};
