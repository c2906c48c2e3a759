#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The song's waveform at a glance: for each channel, the smallest and largest sample of each
// column, at three widths. 4096 columns draw a full-screen view at one column per pixel (a
// 4-minute song gives 2584 frames = 59 ms a column); 1024 and 256 serve narrow views and the
// scroll bar's thumbnail without scanning thousands of columns per paint. A wider view than the
// finest level draws from the raw samples or repeats columns.
//
// Contract:
// - Column c of a level of C columns covers frames floor(c·T / C) … floor((c + 1)·T / C) − 1 of a
//   song of T frames, so each coarser column is exactly four columns of the next finer level.
//   A column without frames (T < C), or whose frames were never delivered, reads 0 … 0.
// - Samples are full scale ±1.0, stored as float.
// - The constructor allocates everything; Add allocates nothing. One thread at a time.
class TWaveformOverview {
public:
  static constexpr std::array<int, 3> Widths = {256, 1024, 4096};
  static constexpr int Levels = static_cast<int>(Widths.size());

  struct TColumns {
    int Width = 0;
    std::vector<float> MinLeft, MaxLeft, MinRight, MaxRight;  // Width entries each
  };

  explicit TWaveformOverview(std::uint64_t totalFrames = 0);

  // Takes the next `count` frames of the song, in order; frames beyond the total are ignored.
  void Add(const double* left, const double* right, std::size_t count);

  // Stores the column being filled when the song ends before its announced total (a truncated
  // file), so that what was delivered shows. Nothing to do after a complete song.
  void Flush() {
    if (CurrentTouched) Finish();
  }

  // The columns of level 0 … Levels − 1 (Widths[level] wide), complete once every frame is added.
  const TColumns& Level(int level) const { return Columns[static_cast<std::size_t>(level)]; }
  // The first frame of column `column` of a level `width` columns wide (column = width gives T).
  std::uint64_t ColumnStart(int width, int column) const;

  std::uint64_t TotalFrames() const { return Total; }
  std::uint64_t FramesAdded() const { return Added; }

private:
  void Finish();  // stores the finest column being filled and folds it into the coarser levels

  std::uint64_t Total;
  std::uint64_t Added = 0;
  std::array<TColumns, Levels> Columns;
  int Current = 0;               // the finest column being filled
  std::uint64_t CurrentEnd = 0;  // its end frame
  bool CurrentTouched = false;   // it has frames so far
  double MinL = 0, MaxL = 0, MinR = 0, MaxR = 0;
  std::array<int, Levels> LastFolded;  // per level, the column the last finished column went into
};
