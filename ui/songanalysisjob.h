#pragma once

#include <QObject>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "analysis/songanalysis.h"
#include "analysis/voicesettings.h"
#include "song/decodedcopy.h"

// What one analysis of a song gives the window: the analysis (its Outcome says whether it is
// whole) and, for a whole one, the suggested voice settings.
struct TSongAnalysisResult {
  TSongAnalysis Analysis;
  TVoiceSuggestion Suggestion;  // the defaults with Voice.Found false unless Outcome is Done
};

// Analyses one song at a time (AnalyseAnySong, then SuggestVoiceSettings) on a worker thread of its
// own, so the window never waits for it.
//
// Threading contract:
// - Start, Stop, IsRunning and the destructor are for the thread the object lives on (the GUI
//   thread). The signals come on that thread too, as queued calls.
// - Start stops the run in progress, if any, then starts the new one. Stop asks the worker to
//   stop and waits for it; the analysis tests its stop token after every block it reads or decodes,
//   so that wait is one block's work (16384 frames). A run that was stopped or replaced emits
//   nothing more, not even a Progress already on its way.
// - The destructor stops and joins the worker, so the object may be destroyed mid-run.
// - The worker touches only its own copies and the run's atomic counter; the result is handed over
//   as one shared, immutable value.
class TSongAnalysisJob : public QObject {
  Q_OBJECT

public:
  explicit TSongAnalysisJob(QObject* parent = nullptr);
  ~TSongAnalysisJob() override;

  // Where a compressed song's decoded copy comes from: shared with whoever else wants it (the
  // preview). Without, each analysis decodes the song for itself.
  void SetDecodedCopies(std::shared_ptr<TDecodedCopies> copies) { Copies = std::move(copies); }
  // `tempParent` is where a compressed song is decoded (empty: the user's private temporary folder).
  void Start(const std::filesystem::path& song, const TAnalysisOptions& options = {},
             const std::filesystem::path& tempParent = {});
  void Stop();
  bool IsRunning() const { return Running; }
  const std::filesystem::path& Song() const { return CurrentSong; }

signals:
  // 0 … 1, at most once per whole percent.
  void Progress(double fraction);
  // Once per run that was neither stopped nor replaced, whatever its outcome.
  void Finished(std::shared_ptr<const TSongAnalysisResult> result);

private:
  // Runs on the GUI thread, posted by the worker; drops what a superseded run sent.
  void Deliver(unsigned run, double fraction, std::shared_ptr<const TSongAnalysisResult> result);

  std::jthread Worker;
  std::shared_ptr<TDecodedCopies> Copies;
  std::filesystem::path CurrentSong;
  unsigned Run = 0;      // GUI thread only: the run whose messages count
  bool Running = false;  // GUI thread only: started and not yet finished, stopped or replaced
};
