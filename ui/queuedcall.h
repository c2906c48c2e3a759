#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define HUSHWAVE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HUSHWAVE_TSAN 1
#endif
#endif
#ifdef HUSHWAVE_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace QueuedCallDetail {
#ifdef HUSHWAVE_TSAN
// The call on its way, standing for Qt's own synchronisation around it. Its last move is into the
// slot object Qt posts, so the release in the move comes after every write the post makes; the
// receiving thread acquires before the call runs. Qt frees the slot object on whichever thread
// lets go of it last (the posting one, when the call has already run), after its atomic
// reference count has ordered the two; the call releases once it has run, and whoever destroys
// it acquires. Each call is a synchronisation object of its own.
template <typename F>
class THandOver {
public:
  explicit THandOver(F call) : Call(std::move(call)) {}
  THandOver(THandOver&& other) noexcept : Call(std::move(other.Call)) { __tsan_release(this); }
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;
  THandOver& operator=(THandOver&&) = delete;
  // A moved-from copy acquires only what its own thread released.
  ~THandOver() { __tsan_acquire(this); }

  void operator()() {
    __tsan_acquire(this);
    Call();
    __tsan_release(this);
  }

private:
  F Call;
};
#endif
}  // namespace QueuedCallDetail

// Runs `call` as a queued call on the thread of `context` (the GUI thread, for an object of the
// window's), posted from any thread: QMetaObject::invokeMethod with Qt::QueuedConnection.
//
// Everything the posting thread did before the post happens before the call, since Qt's event
// queue takes a lock on both sides. ThreadSanitizer cannot see that lock (Qt is not built with
// it, and the lock is a futex inside QtCore), so under it the call's captures look written on one
// thread and read on another with nothing between. In ThreadSanitizer builds the hand-over is
// therefore declared to it, call by call: what the posting thread did before the post happens
// before the call runs, and the call before its captures are destroyed. That declares no more than
// Qt guarantees: what a thread does after its post, and what threads share outside the call, is
// still checked.
template <typename F>
void PostQueued(QObject* context, F call) {
#ifdef HUSHWAVE_TSAN
  QMetaObject::invokeMethod(context, QueuedCallDetail::THandOver<F>(std::move(call)), Qt::QueuedConnection);
#else
  QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
#endif
}
