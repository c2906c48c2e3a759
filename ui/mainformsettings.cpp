// The settings file and the user presets of the main window.

#include <algorithm>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <cstdio>

#include "ui/dialogs.h"
#include "ui/failuretext.h"
#include "ui/appsettings.h"
#include "ui/batchrun.h"
#include "ui/inifile.h"
#include "ui/controls/controlscale.h"
#include "ui/mainform.h"
#include "ui/parameterpanel.h"
#include "ui/runpanel.h"
#include "ui/unixsignals.h"
#include "ui/updatecheck.h"

namespace {

std::filesystem::path IniPath(const QString& name) { return std::filesystem::path(name.toStdString()); }

// A save that nobody can be asked about (the program ends because of a signal, or the file could
// not be read, which the status line said at start) goes to the session's log instead of a box.
void ReportNotSaved(const std::filesystem::path& file, const std::error_code& reason) {
  std::fprintf(stderr, "hushwave: settings not saved to %s: %s\n", file.c_str(), reason.message().c_str());
}

// A compositor places a Wayland window itself; a position we set would be ignored, and the one we
// read back would be meaningless.
bool PlacesOwnWindow() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The position that centres `size` in the primary screen's work area.
QPoint CentredPosition(const QSize& size) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect area = screen->availableGeometry();
  return area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

// True when some screen shows the middle of a window of `size` at `position`; a monitor that has
// been unplugged since the last exit leaves a position that none does.
bool OnSomeScreen(const QPoint& position, const QSize& size) {
  const QPoint middle = position + QPoint(size.width() / 2, size.height() / 2);
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().contains(middle)) return true;
  }
  return false;
}

// Why a settings file could not be written, in the window's words for the usual reasons and in
// the system's for the rest.
QString NotSavedReason(const std::error_code& reason) {
  QString text;
  if (reason == std::errc::no_such_file_or_directory || reason == std::errc::not_a_directory) {
    text = TMainForm::tr("保存先のフォルダーがありません");
  } else if (reason == std::errc::permission_denied || reason == std::errc::operation_not_permitted) {
    text = TMainForm::tr("書き込む権限がありません");
  } else if (reason == std::errc::read_only_file_system) {
    text = TMainForm::tr("読み取り専用です");
  } else if (reason == std::errc::no_space_on_device || reason == std::error_code(EDQUOT, std::generic_category())) {
    text = TMainForm::tr("ディスクの空き容量が足りません");
  }
  return text.isEmpty() ? ReasonText(reason) : text;
}

}  // namespace

void TMainForm::ShowNotSaved(const TIniFile& ini) {
  // %1 is the reason, %2 the file.
  ErrorDialog(tr("設定を保存できません（%1）：%2")
                  .arg(NotSavedReason(ini.WriteError()), QString::fromStdString(ini.FileName().string())),
              this);
}

void TMainForm::LoadSettings() {
  const TIniFile ini(IniPath(IniFileName));
  // The defaults hold, and the user learns why once; the save at exit leaves such a file alone.
  if (const auto reason = ini.ReadError()) {
    // %1 is the system's reason, %2 the file, last since a long path may not fit the line.
    RunPanel->ShowStatus(tr("設定ファイルを読み込めません（%1）。初期設定で起動し、保存もしません：%2")
                             .arg(ReasonText(reason), IniFileName));
  }

  const QSize outer = frameGeometry().size();
  const QPoint centred = CentredPosition(outer);
  const QPoint stored(ReadSetting(ini, AppSettings::Left, centred.x()),
                      ReadSetting(ini, AppSettings::Top, centred.y()));
  if (PlacesOwnWindow()) move(OnSomeScreen(stored, outer) ? stored : centred);

  const std::string documents = DocumentsDir.toStdString();
  SourceDir = QString::fromStdString(ReadSetting(ini, AppSettings::SourceDir, documents));
  DestDir = QString::fromStdString(ReadSetting(ini, AppSettings::DestDir, documents));
  PreviewPanel->SetVolumePosition(ReadSetting(ini, AppSettings::Volume));  // the bar keeps it within 0 … 200
  // Songs a run processes at once: one per core unless the user says otherwise; 1 keeps the order.
  Jobs = std::clamp(ReadSetting(ini, AppSettings::Jobs, TBatchRun::DefaultJobs()), 1, 64);
  // The results' format and its setting; an unknown format is WAV, a setting out of range is kept
  // within it.
  const TResultFormat format = ResultFormatNamed(ReadSetting(ini, AppSettings::Format)).value_or(TResultFormat::Wav);
  const auto range = WindowSettingRange(format);
  RunPanel->SetFormat(
      format, range ? std::optional<int>(ReadSetting(ini, AppSettings::FormatSetting, range->Default)) : std::nullopt);

  Presets.Load(ini);
  Parameters->SetSuggestPerSong(ReadSetting(ini, AppSettings::AutoSettings));

  AppBaseUrl = QString::fromStdString(ReadSetting(ini, AppSettings::AppBaseUrl));
  // The check object exists only when the user has let the program contact the server; the
  // window's show starts it (StartUpdateCheck). Nobody has been asked while the key is missing,
  // and a file that cannot be read holds no answer that could be trusted: nothing is sent then.
  delete findChild<TUpdateCheck*>(QString(), Qt::FindDirectChildrenOnly);
  const bool readable = !ini.ReadError();
  AskUpdateConsent = readable && !HasSetting(ini, AppSettings::UpdateCheck);
  if (readable && ReadSetting(ini, AppSettings::UpdateCheck)) new TUpdateCheck(this);
}

bool TMainForm::SaveSettings() {
  TIniFile ini(IniPath(IniFileName));
  if (const auto reason = ini.ReadError()) {
    ReportNotSaved(ini.FileName(), reason);
    return false;
  }
  // Where the compositor places the window, the position read at start-up goes back unchanged.
  QPoint position = pos();
  if (!PlacesOwnWindow()) {
    const QPoint centred = CentredPosition(frameGeometry().size());
    position = {ReadSetting(ini, AppSettings::Left, centred.x()), ReadSetting(ini, AppSettings::Top, centred.y())};
  }
  const bool saved = WriteSetting(ini, AppSettings::Left, position.x()) &&
                     WriteSetting(ini, AppSettings::Top, position.y()) &&
                     WriteSetting(ini, AppSettings::SourceDir, SourceDir.toStdString()) &&
                     WriteSetting(ini, AppSettings::DestDir, DestDir.toStdString()) &&
                     WriteSetting(ini, AppSettings::Volume, PreviewPanel->VolumePosition()) &&
                     WriteSetting(ini, AppSettings::Format, ResultFormatName(RunPanel->Format())) &&
                     (!RunPanel->FormatSetting() ||
                      WriteSetting(ini, AppSettings::FormatSetting, *RunPanel->FormatSetting())) &&
                     // Written once it differs from the file's, so a file that never had it keeps
                     // its lines as they were.
                     (Parameters->SuggestPerSong() == ReadSetting(ini, AppSettings::AutoSettings) ||
                      WriteSetting(ini, AppSettings::AutoSettings, Parameters->SuggestPerSong()));
  if (saved) return true;
  // A log-out or a service stop that sent the signal waits for us; a box would keep it waiting.
  if (TUnixSignals::TerminationReceived())
    ReportNotSaved(ini.FileName(), ini.WriteError());
  else
    ShowNotSaved(ini);
  return false;
}

// A preset is one user action on the parameter panel: undo takes it back whole. The initial set
// switches to the first mode with that mode's defaults (the band preset box follows); a stored
// one brings its mode alone.
void TMainForm::RecallPreset() {
  const int index = PresetPanel->Chosen();
  PresetPanel->ShowName(index >= 1 && index <= UserSetCount ? QString::fromStdString(Presets.Slot(index - 1).Name)
                                                            : QString());
  if (index == 0) {
    TUserSet initial;
    initial.Mode = 0;
    Parameters->ApplyUserSet(initial, true);
    return;
  }
  if (index < 1 || index > UserSetCount) return;
  const TUserSet& set = Presets.Slot(index - 1);
  if (set.Mode < 0) return;
  Parameters->ApplyUserSet(set, false);
}

void TMainForm::StorePreset() {
  const int index = PresetPanel->Chosen();
  if (index == 0) {
    InfoDialog(tr("初期設定には登録できません。"), this);
    return;
  }
  if (index < 1 || index > UserSetCount) return;
  TUserSet set = Parameters->CurrentUserSet();
  set.Name = PresetPanel->Name().toStdString();
  TIniFile ini(IniPath(IniFileName));
  const bool stored = Presets.Store(index - 1, set, ini);
  PresetPanel->ShowEntryName(index - 1, QString::fromStdString(set.Name));
  if (!stored) ShowNotSaved(ini);
}
