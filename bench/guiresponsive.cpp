// How long the window's GUI thread goes without handling an event while a batch run works.
//
//   guiresponsive SONG.wav OUTPUT_DIR
//
// Runs one file at N = 32768 twice with the same settings: once as the window does it (the run on
// its worker thread) and once as a single-threaded design would (every stage on the GUI thread,
// pumping events after each block and sleeping through the stages' short pauses). A 1 ms timer
// probes the event loop in both; the longest gap between two of its ticks is the longest time the
// window could not repaint or take a click.
// HW_GAPS=1 lists every gap over 20 ms with the time it began.
//
//   guiresponsive --preview SONG.wav [SECONDS]
//
// Plays the song in the live preview for SECONDS (default 20) three ways, twice each in turns:
// with the views that follow it (the waveform with its moving line and time, and a stereo field
// view taking the playing block's histogram), with the waveform alone, and with the waveform
// hidden and nothing taking the histograms; prints the longest gap of each and the ratios.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "analysis/stereohistogram.h"
#include "engine/engine.h"
#include "ui/dialogs.h"
#include "ui/mainform.h"
#include "ui/previewpanel.h"
#include "ui/stereofieldview.h"
#include "ui/waveformview.h"

namespace {

class TProbe {
public:
  TProbe() {
    Clock.start();
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      const qint64 now = Clock.nsecsElapsed();
      if (Last > 0) Longest = std::max(Longest, now - Last);
      if (Last > 0 && now - Last >= 16000000) ++Missed;
      if (Last > 0 && now - Last > 20000000 && qEnvironmentVariableIsSet("HW_GAPS"))
        std::fprintf(stderr, "gap %.1f ms at %.3f s\n", (now - Last) / 1e6, Last / 1e9);
      Last = now;
    });
    Timer.start(1);
  }
  double LongestMs() const { return Longest / 1e6; }
  // Gaps of 16 ms or more: a frame of a 60 Hz screen missed.
  int MissedFrames() const { return Missed; }

private:
  QElapsedTimer Clock;
  QTimer Timer;
  qint64 Last = 0;
  qint64 Longest = 0;
  int Missed = 0;
};

struct TPreviewRun {
  double LongestMs = 0;
  int Missed = 0;
  int Histograms = 0;
  double LongestHistogramMs = 0;  // one histogram taken into the field view and painted there
  double HistogramMs = 0;         // all of them, over
  int HistogramsTimed = 0;        // this many
  int WaveformPaints = 0;
};

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
  int Paints = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return QObject::eventFilter(watched, event);
  }
};

// What follows the preview: nothing (the waveform hidden, no histogram taken), the waveform with its
// line and time, or those and a stereo field view taking the playing block's histogram.
enum class TViews { Hidden, Waveform, All };

// One preview of `seconds` with those views.
TPreviewRun PlayPreview(const QString& song, int seconds, TViews views) {
  TMainForm form;
  form.show();
  form.AddDroppedFiles({song});
  TStereoFieldView field;
  TPaintCounter paints;
  TWaveformView* waveform = form.findChild<TWaveformView*>(QStringLiteral("WaveformView"));
  waveform->installEventFilter(&paints);
  TPreviewRun run;
  if (views == TViews::All) {
    field.show();
    QObject::connect(&form, &TMainForm::BlockHistogram, &field, [&](const TStereoHistogram& histogram) {
      QElapsedTimer spent;
      spent.start();
      field.SetBlockHistogram(histogram);
      field.repaint();
      run.LongestHistogramMs = std::max(run.LongestHistogramMs, spent.nsecsElapsed() / 1e6);
      run.HistogramMs += spent.nsecsElapsed() / 1e6;
      ++run.HistogramsTimed;
      ++run.Histograms;
    });
  }
  if (views == TViews::Hidden) waveform->hide();
  // Opening the sound device is the same in both and not what is measured: the probe starts once
  // the preview plays.
  form.StartPreview();
  QElapsedTimer wall;
  wall.start();
  TProbe probe;
  while (wall.elapsed() < seconds * 1000LL) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  form.StopPlayback();
  run.LongestMs = probe.LongestMs();
  run.Missed = probe.MissedFrames();
  run.WaveformPaints = paints.Paints;
  return run;
}

// The worse of two runs each, taken in turns after a short run that warms the caches, so that
// neither side alone meets a busy moment of the machine or the first paints.
int MeasurePreview(const QString& song, int seconds) {
  PlayPreview(song, 2, TViews::All);
  auto worse = [](const TPreviewRun& a, const TPreviewRun& b) {
    TPreviewRun w = a.LongestMs >= b.LongestMs ? a : b;
    w.LongestHistogramMs = std::max(a.LongestHistogramMs, b.LongestHistogramMs);
    w.HistogramMs = a.HistogramMs + b.HistogramMs;
    w.HistogramsTimed = a.HistogramsTimed + b.HistogramsTimed;
    return w;
  };
  const TPreviewRun hidden1 = PlayPreview(song, seconds, TViews::Hidden);
  const TPreviewRun waveform1 = PlayPreview(song, seconds, TViews::Waveform);
  const TPreviewRun shown1 = PlayPreview(song, seconds, TViews::All);
  const TPreviewRun hidden = worse(hidden1, PlayPreview(song, seconds, TViews::Hidden));
  const TPreviewRun waveform = worse(waveform1, PlayPreview(song, seconds, TViews::Waveform));
  const TPreviewRun shown = worse(shown1, PlayPreview(song, seconds, TViews::All));
  std::printf("longest GUI-thread gap while the preview plays, worse of two runs of %d s (N=16384)\n", seconds);
  std::printf(
      "  views following the song:  %8.1f ms   (%d gaps of 16 ms or more, %d histograms shown, "
      "%d waveform paints)\n",
      shown.LongestMs, shown.Missed, shown.Histograms, shown.WaveformPaints);
  std::printf("  a histogram taken and painted: longest %.2f ms, mean %.2f ms\n", shown.LongestHistogramMs,
              shown.HistogramsTimed > 0 ? shown.HistogramMs / shown.HistogramsTimed : 0.0);
  std::printf("  the waveform alone:         %8.1f ms   (%d gaps of 16 ms or more, %d waveform paints)\n",
              waveform.LongestMs, waveform.Missed, waveform.WaveformPaints);
  std::printf("  views hidden:              %8.1f ms   (%d gaps of 16 ms or more)\n", hidden.LongestMs, hidden.Missed);
  const auto ratio = [&](const TPreviewRun& run) {
    return hidden.LongestMs > 0 ? run.LongestMs / hidden.LongestMs : 0.0;
  };
  std::printf("  ratio to hidden: all views %.3f, the waveform alone %.3f\n", ratio(shown), ratio(waveform));
  return 0;
}

// The engine's host of a design that runs every stage on the GUI thread: the window's events are
// handled when a stage reports its progress, after each block.
class TPumpingHost final : public TStageHost {
public:
  void BeginStage(TStage stage) override { Current = stage; }
  // That design paused 200 ms after the spectral pass and after the normalisation, asleep.
  void EndStage() override {
    if (Current == TStage::SpectralPass || Current == TStage::Normalize)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  void SetProgress(double) override { QApplication::processEvents(); }
  bool BreakRequested() const override { return false; }

private:
  TStage Current = TStage::Decode;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TModalSeam quiet;
  if (argc >= 3 && qstrcmp(argv[1], "--preview") == 0) {
    quiet.Message = [](TMessageKind, const QString& text, QWidget*, bool) {
      std::fprintf(stderr, "%s\n", text.toUtf8().constData());
      return TConfirmResult::Closed;
    };
    SetModalSeam(quiet);
    return MeasurePreview(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 20);
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: guiresponsive SONG.wav OUTPUT_DIR\n");
    return 2;
  }
  const QString song = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);

  TModalSeam seam;
  seam.Folder = [&](QString& folder, const QString&, QWidget*, const QString&) {
    folder = output;
    return true;
  };
  seam.Message = [](TMessageKind, const QString& text, QWidget*, bool) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return TConfirmResult::Closed;
  };
  SetModalSeam(seam);

  double windowMs = 0;
  double elapsedWindow = 0;
  {
    TMainForm form;
    form.show();
    form.AddDroppedFiles({song});
    form.findChild<QComboBox*>(QStringLiteral("FrameSizeBox"))->setCurrentIndex(4);
    QElapsedTimer wall;
    wall.start();
    TProbe probe;
    form.StartRun();
    while (form.IsProcessing()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    elapsedWindow = wall.elapsed() / 1000.0;
    windowMs = probe.LongestMs();
  }

  double designMs = 0;
  double elapsedDesign = 0;
  {
    TMainForm form;
    form.show();
    form.findChild<QComboBox*>(QStringLiteral("FrameSizeBox"))->setCurrentIndex(4);
    TPumpingHost host;
    TEngine engine(host);
    engine.Settings = form.TakeSnapshot();
    QElapsedTimer wall;
    wall.start();
    TProbe probe;
    QTimer::singleShot(0, [&] {
      if (const auto done = engine.ProcessSingleFile(song.toStdString(), (output + "/design").toStdString(), 0); !done)
        std::fprintf(stderr, "failure %d: %s\n", static_cast<int>(done.Failure().Kind), done.Failure().Path.c_str());
    });
    QApplication::processEvents();
    QApplication::processEvents();
    elapsedDesign = wall.elapsed() / 1000.0;
    designMs = probe.LongestMs();
  }

  std::printf("longest GUI-thread gap during a run at N=32768\n");
  std::printf("  window (worker thread):         %8.1f ms   (run %.1f s)\n", windowMs, elapsedWindow);
  std::printf("  stages on the GUI thread:       %8.1f ms   (run %.1f s)\n", designMs, elapsedDesign);
  std::printf("  ratio window / GUI-thread design: %.3f\n", designMs > 0 ? windowMs / designMs : 0.0);
  return 0;
}
