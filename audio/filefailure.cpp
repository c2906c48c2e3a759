/*
 * Gives TFileFailure its own error category, so its values become std::error_code and print as
 * text.
 */
#include "audio/filefailure.h"

#include <string>

namespace {

class TFileFailureCategory : public std::error_category {
public:
  const char* name() const noexcept override { return "hushwave-file"; }
  std::string message(int value) const override {
    switch (static_cast<TFileFailure>(value)) {
      case TFileFailure::NotRegularFile: return "not a regular file";
      case TFileFailure::Replaced: return "replaced by another file while it was written";
    }
    // Reached for numbers outside the enum.
    return "unknown file failure";
  }
};

}  // namespace

const std::error_category& FileFailureCategory() {
  // A single instance, since categories compare by address.
  static const TFileFailureCategory category;
  return category;
}

std::error_code make_error_code(TFileFailure failure) { return {static_cast<int>(failure), FileFailureCategory()}; }
