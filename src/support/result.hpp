#pragma once
// What a step that can fail gives back: success, or a short text fit to show the
// user that names what failed and why ("/lib/a.txt：磁盘空间不足"). Both types are
// [[nodiscard]], so a failure cannot be dropped by accident; a caller that really
// has nothing to do about one says so with ignoreFailure().
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillary {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status failure(std::string reason);
  // "<what>：<reason of the system error>", e.g. a path and "磁盘空间不足".
  static Status systemFailure(std::string_view what, int errorNumber);

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Empty on success.
  const std::string& error() const { return reason_; }
  // For the rare caller with nothing to do about a failure (a best-effort clean-up).
  void ignoreFailure() const {}

 private:
  bool failed_ = false;
  std::string reason_;
};

// A value, or the reason there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status failure) : failure_(std::move(failure)) {
    if (failure_.ok()) failure_ = Status::failure("没有结果");
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const std::string& error() const { return failure_.error(); }
  Status status() const { return ok() ? Status{} : failure_; }

 private:
  std::optional<T> value_;
  Status failure_;
};

// The system's reason for an errno value, in words the user reads.
std::string systemErrorText(int errorNumber);

}  // namespace quillary
