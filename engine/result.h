#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "engine/failure.h"

// What a stage, or a step of one, gives back: the value it made, or the one failure that kept it
// from making it. A stop is a failure too, of kind Cancelled; nothing is wrong with the song then.
//
//   TResult<TWaveFormat> format = ReadFormat(file);
//   if (!format) return format.Failure();
//   Use(*format);
template <typename T>
class [[nodiscard]] TResult {
public:
  // NOLINTNEXTLINE(google-explicit-constructor): a value is the result that succeeded
  TResult(T value) : State(std::in_place_index<0>, std::move(value)) {}
  // NOLINTNEXTLINE(google-explicit-constructor): a failure is the result that did not
  TResult(TFailure failure) : State(std::in_place_index<1>, std::move(failure)) {}

  bool Ok() const { return State.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // The value; only for a result that is Ok.
  T& operator*() {
    assert(Ok());
    return *std::get_if<0>(&State);
  }
  const T& operator*() const {
    assert(Ok());
    return *std::get_if<0>(&State);
  }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }

  // The failure; only for a result that is not Ok.
  const TFailure& Failure() const {
    assert(!Ok());
    return *std::get_if<1>(&State);
  }
  // The failure, or nothing for a result that is Ok.
  std::optional<TFailure> FailureIfAny() const { return Ok() ? std::nullopt : std::optional(Failure()); }

private:
  std::variant<T, TFailure> State;
};

// A stage's result: done, or why not.
template <>
class [[nodiscard]] TResult<void> {
public:
  TResult() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a failure is the result that did not succeed
  TResult(TFailure failure) : Why(std::move(failure)) {}

  bool Ok() const { return !Why; }
  explicit operator bool() const { return Ok(); }
  const TFailure& Failure() const {
    assert(!Ok());
    return *Why;
  }
  std::optional<TFailure> FailureIfAny() const { return Why; }

private:
  std::optional<TFailure> Why;
};

using TStageResult = TResult<void>;

// The result of a stage that was stopped while it worked on `path`.
inline TFailure Stopped(const std::filesystem::path& path) { return {TFailureKind::Cancelled, path, {}}; }

// True for a result that ended with a stop rather than a failure.
template <typename T>
bool WasStopped(const TResult<T>& result) {
  return !result.Ok() && result.Failure().Kind == TFailureKind::Cancelled;
}
