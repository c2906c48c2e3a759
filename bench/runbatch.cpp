// The desktop program's batch run without its window: the checked songs through TBatchRun, as many
// at once as asked, with the default vocal-removal settings.
//   runbatch OUTDIR JOBS SONG...   exit status 0 when every song was done

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/tempfolder.h"
#include "ui/batchrun.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: runbatch OUTDIR JOBS SONG...\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  std::string error;
  const auto temp = PrivateTempFolder(error);
  if (!temp) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<TBatchRun::TJob> jobs;
  for (int i = 3; i < argc; ++i) jobs.push_back({argv[i], 0, static_cast<quint64>(i)});
  TBatchRun run;
  int failed = 0;
  QObject::connect(&run, &TBatchRun::Finished, &app, [&](const QString&, const TBatchRun::TSummary& summary) {
    failed = summary.Failed + summary.Stopped;
    app.quit();
  });
  run.Start(std::move(jobs), QFile::decodeName(argv[1]), TSettings{}, QFile::decodeName(temp->c_str()),
            std::atoi(argv[2]));
  app.exec();
  return failed == 0 ? 0 : 1;
}
