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
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/engine.h"
#include "ui/dialogs.h"
#include "ui/mainform.h"

namespace {

class TProbe {
public:
  TProbe() {
    Clock.start();
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      const qint64 now = Clock.nsecsElapsed();
      if (Last > 0) Longest = std::max(Longest, now - Last);
      if (Last > 0 && now - Last > 20000000 && qEnvironmentVariableIsSet("HW_GAPS"))
        std::fprintf(stderr, "gap %.1f ms at %.3f s\n", (now - Last) / 1e6, Last / 1e9);
      Last = now;
    });
    Timer.start(1);
  }
  double LongestMs() const { return Longest / 1e6; }

private:
  QElapsedTimer Clock;
  QTimer Timer;
  qint64 Last = 0;
  qint64 Longest = 0;
};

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
  void SetProgress(int) override { QApplication::processEvents(); }
  bool BreakRequested() const override { return false; }
  void Fail(const TFailure& failure) override {
    std::fprintf(stderr, "failure %d: %s\n", static_cast<int>(failure.Kind), failure.Path.c_str());
  }

private:
  TStage Current = TStage::Decode;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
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
    return 0;
  };
  SetModalSeam(seam);

  double windowMs = 0;
  double elapsedWindow = 0;
  {
    TMainForm form;
    form.show();
    form.AddDroppedFiles({song});
    form.FrameSizeBox->setCurrentIndex(4);
    QElapsedTimer wall;
    wall.start();
    TProbe probe;
    form.ProcessButtonClick();
    while (form.IsProcessing()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    elapsedWindow = wall.elapsed() / 1000.0;
    windowMs = probe.LongestMs();
  }

  double designMs = 0;
  double elapsedDesign = 0;
  {
    TMainForm form;
    form.show();
    form.FrameSizeBox->setCurrentIndex(4);
    TPumpingHost host;
    TEngine engine(host);
    engine.Settings = form.TakeSnapshot();
    engine.TempFolder = output.toStdString();
    QElapsedTimer wall;
    wall.start();
    TProbe probe;
    QTimer::singleShot(0, [&] { engine.ProcessSingleFile(song.toStdString(), (output + "/design").toStdString(), 0); });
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
