/*
 * Tests TResult and TStageResult, which hold either a value or a TFailure, the Stopped helper for
 * a cancelled stage, and the default log to standard error.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/logger.h"
#include "engine/result.h"
#include "recordinghost.h"

namespace {
// A disk-full failure with a path and the no-space error code, shared by the failing cases.
const TFailure Full{TFailureKind::DiskFull, "/out/song_rem.wav", std::make_error_code(std::errc::no_space_on_device)};
}  // namespace

TEST(StageResult, HoldsEitherItsValueOrItsFailure) {
  TResult<std::string> made = std::string("song");
  ASSERT_TRUE(made.Ok());
  EXPECT_EQ(*made, "song");
  EXPECT_EQ(made->size(), 4u);
  // The value can be changed in place through ->.
  made->append("s");
  EXPECT_EQ(*made, "songs");
  EXPECT_EQ(made.FailureIfAny(), std::nullopt);

  const TResult<std::string> refused = Full;
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Failure(), Full);
  EXPECT_EQ(refused.FailureIfAny(), Full);

  const TStageResult done;
  EXPECT_TRUE(done);
  EXPECT_EQ(done.FailureIfAny(), std::nullopt);
  const TStageResult failed = Full;
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.Failure(), Full);
}

TEST(StageResult, AStopIsACancelledFailureAndNoOtherIs) {
  const TStageResult stopped = Stopped("/music/song.wav");
  // A stop is a Cancelled failure with the path and an empty error code; WasStopped is false on
  // success and on any other failure.
  EXPECT_EQ(stopped.Failure(), (TFailure{TFailureKind::Cancelled, "/music/song.wav", {}}));
  EXPECT_TRUE(WasStopped(stopped));
  EXPECT_FALSE(WasStopped(TStageResult(Full)));
  EXPECT_FALSE(WasStopped(TStageResult()));
  EXPECT_TRUE(WasStopped(TResult<int>(Stopped("/music/song.wav"))));
  EXPECT_FALSE(WasStopped(TResult<int>(3)));
}

TEST(StageLog, TheDefaultWritesOneLinePerCallToStandardError) {
  testing::internal::CaptureStderr();
  StandardErrorLog().Note("swept 2 leftovers");
  StandardErrorLog().Warning("cannot remove /tmp/x: Permission denied");
  // Each call writes one line: a program-name prefix, the level, then the text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "hushwave: note: swept 2 leftovers\nhushwave: warning: cannot remove /tmp/x: Permission denied\n");
}
