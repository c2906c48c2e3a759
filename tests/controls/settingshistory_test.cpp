#include "ui/controls/settingshistory.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <ostream>

// Failure messages name the positions that differ instead of dumping bytes.
void PrintTo(const TControlPositions& p, std::ostream* out) {
  *out << "{amp " << p.AmpBar << ", phase " << p.PhaseBar << ", balance " << p.BalanceBar << ", correction "
       << p.PhaseCorrectionBar << "}";
}

namespace {

// Positions that differ from the defaults in the balance bar only, so each is told apart easily.
TControlPositions AtBalance(int bar) {
  TControlPositions p;
  p.BalanceBar = bar;
  return p;
}

// Takes `step` (Undo or Redo) once per entry of `expected`, each time expecting those positions,
// then once more, expecting nothing.
void ExpectSteps(TSettingsHistory& history, std::optional<TControlPositions> (TSettingsHistory::*step)(),
                 std::initializer_list<TControlPositions> expected) {
  for (const TControlPositions& positions : expected) {
    const auto got = (history.*step)();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, positions);
  }
  EXPECT_FALSE((history.*step)());
}

TEST(SettingsHistory, ASequenceIsUndoneAndRedoneInOrder) {
  TSettingsHistory history;
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.Undo());
  EXPECT_FALSE(history.Redo());

  // Three actions: 50 → 40, 40 → 30, then a tolerance change at 30.
  TControlPositions third = AtBalance(30);
  third.AmpBar = 12;
  EXPECT_TRUE(history.Record(AtBalance(50), AtBalance(40)));
  EXPECT_TRUE(history.Record(AtBalance(40), AtBalance(30)));
  EXPECT_TRUE(history.Record(AtBalance(30), third));
  EXPECT_EQ(history.UndoSteps(), 3u);

  ExpectSteps(history, &TSettingsHistory::Undo, {AtBalance(30), AtBalance(40), AtBalance(50)});
  EXPECT_EQ(history.RedoSteps(), 3u);
  ExpectSteps(history, &TSettingsHistory::Redo, {AtBalance(40), AtBalance(30), third});
  EXPECT_EQ(history.UndoSteps(), 3u);
}

TEST(SettingsHistory, ANewActionAfterUndoDropsTheRedoTail) {
  TSettingsHistory history;
  history.Record(AtBalance(50), AtBalance(40));
  history.Record(AtBalance(40), AtBalance(30));
  history.Record(AtBalance(30), AtBalance(20));
  history.Undo();
  history.Undo();  // back at 40, two steps to redo
  ASSERT_EQ(history.RedoSteps(), 2u);

  history.Record(AtBalance(40), AtBalance(45));
  EXPECT_FALSE(history.CanRedo());
  EXPECT_FALSE(history.Redo());
  EXPECT_EQ(history.UndoSteps(), 2u);
  ExpectSteps(history, &TSettingsHistory::Undo, {AtBalance(40), AtBalance(50)});
}

TEST(SettingsHistory, ADragIsOneStepWhateverItsSteps) {
  TSettingsHistory history;
  history.Record(AtBalance(50), AtBalance(48));
  // The window calls Begin on every step of the drag; only the first `before` counts.
  for (int bar = 48; bar >= 20; --bar) history.Begin(AtBalance(bar));
  EXPECT_TRUE(history.InAction());
  EXPECT_EQ(history.UndoSteps(), 1u);  // nothing is recorded before the drag ends
  EXPECT_TRUE(history.Commit(AtBalance(20)));
  EXPECT_FALSE(history.InAction());
  EXPECT_EQ(history.UndoSteps(), 2u);
  EXPECT_EQ(history.Undo(), AtBalance(48));
  EXPECT_EQ(history.Redo(), AtBalance(20));
}

TEST(SettingsHistory, ActionsThatChangeNothingAreNotSteps) {
  TSettingsHistory history;
  EXPECT_FALSE(history.Record(AtBalance(50), AtBalance(50)));
  history.Begin(AtBalance(50));
  EXPECT_FALSE(history.Commit(AtBalance(50)));  // dragged away and back
  EXPECT_FALSE(history.Commit(AtBalance(30)));  // no action open
  history.Begin(AtBalance(50));
  history.Cancel();
  EXPECT_FALSE(history.Commit(AtBalance(30)));
  EXPECT_FALSE(history.CanUndo());
}

TEST(SettingsHistory, UndoDuringADragAbandonsTheDrag) {
  TSettingsHistory history;
  history.Record(AtBalance(50), AtBalance(40));
  history.Begin(AtBalance(40));
  EXPECT_EQ(history.Undo(), AtBalance(50));
  EXPECT_FALSE(history.InAction());
  EXPECT_FALSE(history.Commit(AtBalance(10)));
  EXPECT_EQ(history.RedoSteps(), 1u);
}

TEST(SettingsHistory, OnlyTheNewestEntriesUpToTheCapKeep) {
  TSettingsHistory history(3);
  for (int bar = 50; bar > 45; --bar) history.Record(AtBalance(bar), AtBalance(bar - 1));  // 50 → 45 in 5 steps
  EXPECT_EQ(history.UndoSteps(), 3u);
  // The steps 50 → 49 and 49 → 48 are forgotten; undoing the rest leads back to 48.
  ExpectSteps(history, &TSettingsHistory::Undo, {AtBalance(46), AtBalance(47), AtBalance(48)});
  EXPECT_EQ(history.RedoSteps(), 3u);

  history.Clear();
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(TSettingsHistory(0).Capacity(), 1u);  // a history always keeps the last action
}

}  // namespace

// Outside steps keep their turn among the controls' steps: each undo or redo names the step it
// takes, an outside one by its token with no positions, and a new step drops the redo tail of
// both kinds.
TEST(SettingsHistory, OutsideStepsKeepTheirTurn) {
  TSettingsHistory history;
  history.Record(AtBalance(50), AtBalance(40));
  history.RecordOutside(7);
  history.Record(AtBalance(40), AtBalance(30));
  history.RecordOutside(9);

  struct TTurn {
    std::uint64_t Token;
    std::optional<TControlPositions> Positions;
  };
  const TTurn undos[] = {{9, std::nullopt}, {0, AtBalance(40)}, {7, std::nullopt}, {0, AtBalance(50)}};
  for (const TTurn& turn : undos) {
    EXPECT_EQ(history.OutsideUndoToken(), turn.Token);
    EXPECT_EQ(history.Undo(), turn.Positions);
  }
  EXPECT_FALSE(history.CanUndo());
  const TTurn redos[] = {{0, AtBalance(40)}, {7, std::nullopt}, {0, AtBalance(30)}};
  for (const TTurn& turn : redos) {
    EXPECT_EQ(history.OutsideRedoToken(), turn.Token);
    EXPECT_EQ(history.Redo(), turn.Positions);
  }
  EXPECT_EQ(history.OutsideRedoToken(), 9u);
  history.RecordOutside(11);  // drops the outside step 9 that redo would have brought
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.OutsideUndoToken(), 11u);
  EXPECT_FALSE(history.Holds(9));
  EXPECT_TRUE(history.Holds(7));
}
