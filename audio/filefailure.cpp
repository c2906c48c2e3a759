#include "audio/filefailure.h"

#include <string>

namespace {

class TFileFailureCategory : public std::error_category {
public:
  const char* name() const noexcept override { return "hushwave-file"; }
  std::string message(int value) const override {
    switch (static_cast<TFileFailure>(value)) {
      case TFileFailure::NotRegularFile: return "not a regular file";
    }
    return "unknown file failure";
  }
};

// One record per thread: with several files processed at once, each job sees its own failures.
thread_local std::error_code LastFailure;

}  // namespace

const std::error_category& FileFailureCategory() {
  static const TFileFailureCategory category;
  return category;
}

std::error_code make_error_code(TFileFailure failure) {
  return {static_cast<int>(failure), FileFailureCategory()};
}

std::error_code LastFileFailure() { return LastFailure; }

void RecordFileFailure(std::error_code reason) { LastFailure = reason; }

void ClearFileFailure() { LastFailure.clear(); }
