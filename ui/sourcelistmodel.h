#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <filesystem>
#include <optional>
#include <vector>

#include "ui/controls/songsettings.h"

// The source list's entries: each song's path, its check mark, its own key shift, its own vocal
// settings if it has some, and what the last run made of it. Four columns: the file's name, its
// folder, the key shift and the mark of a song with its own settings (their values in the row's
// tooltip).
//
// Contract: a path is kept exactly as the file system's bytes it came in as, so a name that is not
// UTF-8 ("caf\xe9.wav") reaches the engine unchanged; only the texts the view shows decode it, with
// U+FFFD for what does not decode. The list holds any number of entries, the same file as often
// as it was added. GUI thread only.
class TSourceListModel : public QAbstractTableModel {
  Q_OBJECT

public:
  enum TColumn { NameColumn = 0, FolderColumn = 1, KeyColumn = 2, SettingsColumn = 3, ColumnCount = 4 };
  enum class TOutcome { None, Done, Failed, Cancelled, Skipped };

  explicit TSourceListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Entries taken out of the list, each with the row it stood at: Restore puts them back there
  // whole (check mark, key shift, own settings, id, outcome).
  class TTaken {
  public:
    bool Empty() const { return Rows.empty(); }
    std::vector<quint64> Ids() const;

  private:
    friend class TSourceListModel;
    struct TRow;
    std::vector<TRow> Rows;  // by row, ascending
  };

  // Appends an entry: checked, key shift 0, no outcome. Returns its id.
  quint64 Append(const std::filesystem::path& path);
  // Takes the entries with these ids out of the list; ids not in it are passed over.
  TTaken Take(const std::vector<quint64>& ids);
  TTaken TakeAll();
  // Puts taken entries back at their rows (at the end when the list has since become shorter).
  void Restore(const TTaken& taken);

  // For 0 <= row < rowCount(); the getters give an empty path, 0 and false outside the list.
  std::filesystem::path Path(int row) const;
  int KeyShift(int row) const;
  void SetKeyShift(int row, int semitones);
  bool Checked(int row) const;
  void SetChecked(int row, bool checked);
  quint64 Id(int row) const;
  // The row of the entry with `id`, or nothing when it is not in the list.
  std::optional<int> RowOf(quint64 id) const;
  // The song's own vocal settings; nothing while it follows the panel's.
  std::optional<TSongSettings> OwnSettings(int row) const;
  void SetOwnSettings(int row, const std::optional<TSongSettings>& own);

  // The outcome shown beside the entry with `id` (an icon, and its words as the tooltip, followed by
  // `detail`: why it failed, or what the user should know of a song that was done).
  void SetOutcome(quint64 id, TOutcome outcome, const QString& detail = {});
  void ClearOutcomes();
  TOutcome Outcome(int row) const;

  // The texts the view shows for a path: its name, and its folder ("/" for a file in the root).
  static QString DisplayName(const std::filesystem::path& path);
  static QString DisplayFolder(const std::filesystem::path& path);
  // A song's own settings in the window's words, with their values in units.
  static QString OwnSettingsText(const TSongSettings& own);

  struct TEntry {
    std::filesystem::path Path;
    int KeyShift = 0;
    bool Checked = true;
    std::optional<TSongSettings> Own;
    quint64 Id = 0;
    TOutcome Outcome = TOutcome::None;
    QString Detail;
  };

private:
  bool Valid(int row) const { return row >= 0 && row < static_cast<int>(Entries.size()); }
  // What a cell of `entry` shows in its decoration and its tooltip (null when nothing).
  static QVariant DecorationOf(const TEntry& entry, int column);
  static QVariant ToolTipOf(const TEntry& entry, int column);

  std::vector<TEntry> Entries;
  quint64 NextId = 1;
};

struct TSourceListModel::TTaken::TRow {
  int Row = 0;
  TSourceListModel::TEntry Entry;
};
