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
    const std::string message = printable(text);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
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

std::string ConsoleOutput::printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1B && i + 1 < text.size()) {
      const char kind = text[++i];
      if (kind == '[') {  // CSI: parameters, then one final byte
        while (i + 1 < text.size() && !(text[i + 1] >= 0x40 && text[i + 1] <= 0x7E)) ++i;
        ++i;
      } else if (kind == ']' || kind == 'P' || kind == '_' ||
                 kind == '^') {  // strings up to BEL or ST
        while (i + 1 < text.size() && text[i + 1] != '\a' && !(text[i + 1] == 0x1B)) ++i;
        if (i + 1 < text.size() && text[i + 1] == '\a') ++i;
      }
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7F) continue;
    // C1 controls in UTF-8 (U+0080 to U+009F), which some terminals obey as well.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

void ConsoleOutput::writeLine(std::string_view text) {
  if (barShown_) std::fputs("\r\033[K", lines_);
  barShown_ = false;
  const std::string line = printable(text);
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
