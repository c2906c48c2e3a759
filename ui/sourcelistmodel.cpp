/*
 * Shows the song list as a table model. Each entry holds a path, a key shift, a check state,
 * optional own settings, an id and the last run's outcome with its detail. Rows are reached by
 * number for the view and by id for runs, since ids stay with an entry while its row number
 * changes. Take and Restore remove entries and put them back at their old places. The outcome
 * marks and the own-settings mark are painted here at four sizes, and setters emit dataChanged
 * only for the cells and roles they alter.
 */
#include "ui/sourcelistmodel.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "engine/sourcelist.h"
#include "ui/panelparts.h"

namespace {

// QFile::decodeName turns the file system's bytes into text the way Qt decodes local file names.
QString Decoded(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

// The marks of a song the run stopped before (a square, as a stop button has) and of one it
// passed over (two arrows onward), drawn here so that no style gives them the look of a failure or
// of a finished song. Grey: neither is a fault.
QIcon DrawnMark(TSourceListModel::TOutcome outcome) {
  QIcon icon;
  // Each size is drawn on a 16-unit grid scaled by u: at side 24, u is 1.5 and the stop square
  // runs from 4.5 to 19.5 pixels.
  for (const int side : {16, 24, 32, 48}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x70, 0x70, 0x70));
    const double u = side / 16.0;
    if (outcome == TSourceListModel::TOutcome::Cancelled) {
      painter.drawRoundedRect(QRectF(3 * u, 3 * u, 10 * u, 10 * u), u, u);
    } else {
      // Two triangles six units wide, with tips at 8 and 14 units, make the onward mark.
      for (const double x : {2.0, 8.0}) {
        const QPointF arrow[] = {{x * u, 3 * u}, {(x + 6) * u, 8 * u}, {x * u, 13 * u}};
        painter.drawPolygon(arrow, 3);
      }
    }
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The mark of a song with its own settings: three slider tracks with their knobs at different
// places, in the palette's highlight colour so that it reads as a setting, not as an outcome, and
// in the highlighted text's colour on a selected row.
QIcon OwnSettingsMark() {
  QIcon icon;
  const QPalette palette = QApplication::palette();
  // The palette is read on every call, so the mark follows the palette in use when the cell is
  // drawn.
  const std::pair<QIcon::Mode, QColor> looks[] = {
      {QIcon::Normal, palette.color(QPalette::Active, QPalette::Highlight)},
      {QIcon::Selected, palette.color(QPalette::Active, QPalette::HighlightedText)}};
  for (const auto& [mode, colour] : looks) {
    for (const int side : {16, 24, 32, 48}) {
      QPixmap pixmap(side, side);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      const double u = side / 16.0;
      const double knobs[] = {10.0, 5.0, 8.0};
      for (int i = 0; i < 3; ++i) {
        // The tracks lie at 3.5, 8 and 12.5 units, and the knobs sit at 10, 5 and 8 units across.
        const double y = (3.5 + 4.5 * i) * u;
        painter.setPen(QPen(colour, 1.2 * u, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(1.5 * u, y), QPointF(14.5 * u, y));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(knobs[i] * u, y), 1.9 * u, 1.9 * u);
      }
      painter.end();
      icon.addPixmap(pixmap, mode);
    }
  }
  return icon;
}

}  // namespace

TSourceListModel::TSourceListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TSourceListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows, so no entry has children.
  return parent.isValid() ? 0 : static_cast<int>(Entries.size());
}

int TSourceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString TSourceListModel::DisplayName(const std::filesystem::path& path) {
  return Decoded(SplitListPath(path.native()).Name);
}

QString TSourceListModel::DisplayFolder(const std::filesystem::path& path) {
  return Decoded(SplitListPath(path.native()).Folder);
}

QVariant TSourceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !Valid(index.row())) return {};
  const TEntry& entry = Entries[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    // Display and accessible text share the column texts; the settings column has accessible text
    // only, because its cell shows just the mark.
    case Qt::AccessibleTextRole:
      switch (index.column()) {
        case NameColumn: return DisplayName(entry.Path);
        case FolderColumn: return DisplayFolder(entry.Path);
        case KeyColumn: return KeyShiftShown(entry.KeyShift);
        case SettingsColumn:
          if (role == Qt::AccessibleTextRole) return entry.Own ? tr("この曲だけの設定") : tr("パネルの設定");
          break;
      }
      break;
    case Qt::CheckStateRole:
      if (index.column() == NameColumn) return entry.Checked ? Qt::Checked : Qt::Unchecked;
      break;
    case Qt::TextAlignmentRole:
      if (index.column() == KeyColumn) return int(Qt::AlignCenter);
      break;
    case Qt::DecorationRole: return DecorationOf(entry, index.column());
    case Qt::ToolTipRole: return ToolTipOf(entry, index.column());
    default: break;
  }
  return {};
}

QVariant TSourceListModel::DecorationOf(const TEntry& entry, int column) {
  // The own-settings mark goes in the settings column; outcome marks go only in the name column.
  if (column == SettingsColumn && entry.Own) return OwnSettingsMark();
  if (column != NameColumn) return {};
  switch (entry.Outcome) {
    case TOutcome::None: break;
    case TOutcome::Done: return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    case TOutcome::Failed: return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    case TOutcome::Cancelled: return DrawnMark(TOutcome::Cancelled);
    case TOutcome::Skipped: return DrawnMark(TOutcome::Skipped);
  }
  return {};
}

// Every cell of a song with its own settings tells their values; the name's cell tells the last
// run's outcome first.
QVariant TSourceListModel::ToolTipOf(const TEntry& entry, int column) {
  QStringList lines;
  if (column == NameColumn) {
    switch (entry.Outcome) {
      case TOutcome::None: break;
      case TOutcome::Done: lines << tr("処理が完了しました。"); break;
      case TOutcome::Failed: lines << tr("処理に失敗しました。"); break;
      case TOutcome::Cancelled: lines << tr("処理を中止しました。"); break;
      case TOutcome::Skipped: lines << tr("結果がすでにあるため、飛ばしました。"); break;
    }
    // The detail is added only under an outcome line, so a row with no outcome shows no detail
    // even when one is stored.
    if (!lines.isEmpty() && !entry.Detail.isEmpty()) lines << entry.Detail;
  }
  if (entry.Own) lines << OwnSettingsText(*entry.Own);
  if (lines.isEmpty()) return {};
  return lines.join(QLatin1Char('\n'));
}

bool TSourceListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the name column's check box can be changed through the view; every other edit is refused.
  if (!index.isValid() || !Valid(index.row()) || index.column() != NameColumn || role != Qt::CheckStateRole)
    return false;
  // This returns true even when the state is unchanged, in which case SetChecked emits nothing.
  SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

Qt::ItemFlags TSourceListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // No cell is editable, so the name and key texts change only through the setters.
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == NameColumn) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant TSourceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole && (section == KeyColumn || section == SettingsColumn)) return int(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case SettingsColumn: return tr("設定");
    case NameColumn: return tr("ファイル名");
    case FolderColumn: return tr("フォルダ");
    case KeyColumn: return tr("ｷｰﾁｪﾝｼﾞ");
  }
  return {};
}

quint64 TSourceListModel::Append(const std::filesystem::path& path) {
  const int row = rowCount();
  beginInsertRows({}, row, row);
  // A new entry is checked, has key shift 0, no own settings and no outcome, and its id comes from
  // NextId, which only increases.
  Entries.push_back({path, 0, true, std::nullopt, NextId++, TOutcome::None, {}});
  endInsertRows();
  return Entries.back().Id;
}

std::vector<quint64> TSourceListModel::TTaken::Ids() const {
  std::vector<quint64> ids;
  ids.reserve(Rows.size());
  for (const TRow& row : Rows) ids.push_back(row.Entry.Id);
  return ids;
}

TSourceListModel::TTaken TSourceListModel::Take(const std::vector<quint64>& ids) {
  TTaken taken;
  // The rows are gathered in ascending order together with their row numbers at this moment;
  // Restore depends on that order.
  for (int row = 0; row < rowCount(); ++row) {
    if (std::find(ids.begin(), ids.end(), Entries[static_cast<std::size_t>(row)].Id) != ids.end())
      taken.Rows.push_back({row, Entries[static_cast<std::size_t>(row)]});
  }
  // Taking every row resets the model in one step instead of emitting one removal per row.
  if (static_cast<int>(taken.Rows.size()) == rowCount()) {
    beginResetModel();
    Entries.clear();
    endResetModel();
    return taken;
  }
  // From the last row up, so the rows still to take keep their numbers.
  for (std::size_t i = taken.Rows.size(); i-- > 0;) {
    const int row = taken.Rows[i].Row;
    beginRemoveRows({}, row, row);
    Entries.erase(Entries.begin() + row);
    endRemoveRows();
  }
  return taken;
}

TSourceListModel::TTaken TSourceListModel::TakeAll() {
  std::vector<quint64> ids;
  for (const TEntry& entry : Entries) ids.push_back(entry.Id);
  return Take(ids);
}

void TSourceListModel::Restore(const TTaken& taken) {
  for (const TTaken::TRow& row : taken.Rows) {
    // Inserting in ascending order puts each entry back at its old number: rows 1 then 3 land
    // where they were. When the list has shrunk since, min places the entry at the end.
    const int at = std::min(row.Row, rowCount());
    beginInsertRows({}, at, at);
    Entries.insert(Entries.begin() + at, row.Entry);
    endInsertRows();
  }
}

std::filesystem::path TSourceListModel::Path(int row) const {
  return Valid(row) ? Entries[static_cast<std::size_t>(row)].Path : std::filesystem::path();
}

int TSourceListModel::KeyShift(int row) const {
  return Valid(row) ? Entries[static_cast<std::size_t>(row)].KeyShift : 0;
}

void TSourceListModel::SetKeyShift(int row, int semitones) {
  // Nothing is emitted when the value is unchanged, and an invalid row is ignored.
  if (!Valid(row) || Entries[static_cast<std::size_t>(row)].KeyShift == semitones) return;
  Entries[static_cast<std::size_t>(row)].KeyShift = semitones;
  emit dataChanged(index(row, KeyColumn), index(row, KeyColumn), {Qt::DisplayRole});
}

bool TSourceListModel::Checked(int row) const { return Valid(row) && Entries[static_cast<std::size_t>(row)].Checked; }

void TSourceListModel::SetChecked(int row, bool checked) {
  if (!Valid(row) || Entries[static_cast<std::size_t>(row)].Checked == checked) return;
  Entries[static_cast<std::size_t>(row)].Checked = checked;
  emit dataChanged(index(row, NameColumn), index(row, NameColumn), {Qt::CheckStateRole});
}

// An invalid row gives id 0.
quint64 TSourceListModel::Id(int row) const { return Valid(row) ? Entries[static_cast<std::size_t>(row)].Id : 0; }

// A linear search; an id that was taken away gives nothing.
std::optional<int> TSourceListModel::RowOf(quint64 id) const {
  for (int row = 0; row < rowCount(); ++row)
    if (Entries[static_cast<std::size_t>(row)].Id == id) return row;
  return std::nullopt;
}

std::optional<TSongSettings> TSourceListModel::OwnSettings(int row) const {
  return Valid(row) ? Entries[static_cast<std::size_t>(row)].Own : std::nullopt;
}

void TSourceListModel::SetOwnSettings(int row, const std::optional<TSongSettings>& own) {
  if (!Valid(row) || Entries[static_cast<std::size_t>(row)].Own == own) return;
  Entries[static_cast<std::size_t>(row)].Own = own;
  // The signal spans the name through the settings column because own settings change the settings
  // mark and the tooltip of every cell.
  emit dataChanged(index(row, NameColumn), index(row, SettingsColumn),
                   {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleTextRole});
}

QString TSourceListModel::OwnSettingsText(const TSongSettings& own) {
  // The values as the readouts and the sliders' accessible values give them: the level difference
  // the balance aims at (left over right), the correction and the tolerances.
  const double aimDb = -20.0 * std::log10(GetBalance(own.BalanceBar));
  return tr("この曲だけの設定: 定位補正 %1、位相補正 %2、振幅許容度 %3、位相許容度 %4、フレームサイズ %5")
      .arg(QString::asprintf("%+.1f dB", aimDb + 0.0), QString::asprintf("%+d°", own.PhaseCorrectionBar),
           QString::asprintf("%.1f dB", AmpBarToDb(own.AmpBar)), QString::asprintf("%d°", own.PhaseBar),
           QString::number(FrameLengthFromIndex(own.FrameIndex)));
}

void TSourceListModel::SetOutcome(quint64 id, TOutcome outcome, const QString& detail) {
  // Every row with this id is updated, even when the outcome is unchanged; an id that is no longer
  // listed changes nothing.
  for (int row = 0; row < rowCount(); ++row) {
    if (Entries[static_cast<std::size_t>(row)].Id != id) continue;
    Entries[static_cast<std::size_t>(row)].Outcome = outcome;
    Entries[static_cast<std::size_t>(row)].Detail = detail;
    emit dataChanged(index(row, NameColumn), index(row, NameColumn), {Qt::DecorationRole, Qt::ToolTipRole});
  }
}

void TSourceListModel::ClearOutcomes() {
  for (TEntry& entry : Entries) {
    entry.Outcome = TOutcome::None;
    entry.Detail.clear();
  }
  // With no roles named, views refresh every role of the name column: its marks and tooltips.
  if (!Entries.empty()) emit dataChanged(index(0, NameColumn), index(rowCount() - 1, NameColumn));
}

TSourceListModel::TOutcome TSourceListModel::Outcome(int row) const {
  // An invalid row reads as having no outcome.
  return Valid(row) ? Entries[static_cast<std::size_t>(row)].Outcome : TOutcome::None;
}
