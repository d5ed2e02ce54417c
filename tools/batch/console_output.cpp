#include "console_output.hpp"

#include <algorithm>

#include "support/text_codec.hpp"

namespace quillary::batch {

namespace {

bool isConsoleText(ControlId id) {
  // Labels and log boxes are what a job reports through; captions and settings are not.
  if (id == ctl::LogBox || id == ctl::ScreenLog || id == ctl::RewriteResult) return true;
  const ControlSpec* spec = findControl(id);
  return spec && spec->kind == ControlKind::Label;
}

}  // namespace

void ConsoleOutput::expectSteps(long long total, ControlId label, std::string_view doneMarker) {
  std::lock_guard lock(mutex_);
  total_ = std::max(0LL, total);
  done_ = 0;
  stepLabel_ = std::string(label);
  doneMarker_ = std::string(doneMarker);
}

void ConsoleOutput::onFormText(ControlId id, std::string_view text, bool isMessage) {
  std::lock_guard lock(mutex_);
  if (isMessage) {
    if (barShown_) std::fputs("\r\033[K", lines_);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    if (barShown_) drawBar();
    return;
  }
  if (!isConsoleText(id)) return;
  // A log entry may hold several lines and ends in blank ones; print its lines.
  for (const std::string& piece : splitText(text, "\r\n")) {
    if (!piece.empty()) writeLine(piece);
  }
  if (total_ > 0 && id == stepLabel_ && text.starts_with(doneMarker_)) {
    done_ = std::min(total_, done_ + 1);
  }
  if (progressBar_ && total_ > 0) drawBar();
}

void ConsoleOutput::writeLine(std::string_view line) {
  if (barShown_) std::fputs("\r\033[K", lines_);
  barShown_ = false;
  std::fprintf(lines_, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(lines_);
}

void ConsoleOutput::drawBar() {
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(kWidth * done_ / std::max(1LL, total_));
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(lines_, "\r\033[K[%s] %lld/%lld", bar.c_str(), done_, total_);
  std::fflush(lines_);
  barShown_ = true;
}

void ConsoleOutput::finish() {
  std::lock_guard lock(mutex_);
  if (barShown_) std::fputs("\n", lines_);
  barShown_ = false;
  std::fflush(lines_);
}

}  // namespace quillary::batch
