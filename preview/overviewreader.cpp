/*
 * Builds a waveform overview by streaming a WAV file through TWaveRead into TWaveformOverview,
 * either on the caller's thread or on one jthread owned by TOverviewReader, whose stop token
 * cancels the read between blocks.
 */
#include "preview/overviewreader.h"

#include <vector>

#include "audio/waveread.h"

std::shared_ptr<TWaveformOverview> ReadWaveformOverview(const std::filesystem::path& source,
                                                        const std::stop_token& stop) {
  TWaveRead reader;
  if (!reader.Open(source) || reader.SampleCount == 0) return nullptr;
  auto overview = std::make_shared<TWaveformOverview>(reader.SampleCount);
  // 65536 frames: 1.5 s at 44.1 kHz, 1 MB of doubles; a stop waits for one such read at most.
  constexpr std::uint32_t Block = 65536;
  std::vector<double> left(Block), right(Block);
  for (;;) {
    if (stop.stop_requested()) return nullptr;
    const std::uint32_t got = reader.Format.nChannels == 1
                                  ? reader.ReadAsDoubleMono(left.data(), Block)
                                  : reader.ReadAsDoubleStereo(left.data(), right.data(), Block);
    if (got == 0) break;
    // A mono file passes its one channel as both left and right.
    overview->Add(left.data(), reader.Format.nChannels == 1 ? left.data() : right.data(), got);
  }
  overview->Flush();
  return overview;
}

void TOverviewReader::Start(const std::filesystem::path& source, TDone done) {
  // Joining the previous worker first means its done can no longer run once the new run starts.
  Stop();
  Worker = std::jthread([source, done = std::move(done)](const std::stop_token& stop) {
    auto overview = ReadWaveformOverview(source, stop);
    // A stopped run reports nothing, even when its read had already finished.
    if (!stop.stop_requested()) done(std::move(overview));
  });
}

void TOverviewReader::Stop() {
  if (!Worker.joinable()) return;
  Worker.request_stop();
  Worker.join();
}
