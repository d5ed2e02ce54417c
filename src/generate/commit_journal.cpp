#include "generate/commit_journal.hpp"

#include <cstdio>
#include <system_error>

#include "support/file_util.hpp"
#include "support/staged_write.hpp"

namespace quillary {

namespace {

constexpr std::string_view kEndMark = "end\n";

void putPath(std::string& out, const std::filesystem::path& path) {
  const std::string text = pathToUtf8(path);
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

bool takePath(std::string_view& in, std::filesystem::path& path) {
  const std::size_t colon = in.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
  std::size_t length = 0;
  for (const char c : in.substr(0, colon)) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  in.remove_prefix(colon + 1);
  if (in.size() < length) return false;
  path = pathFromUtf8(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

}  // namespace

std::filesystem::path commitJournalPath(const std::filesystem::path& runDir) {
  return runDir / "data" / ".~quillary-article-commit";
}

std::string encodeCommitSteps(const std::vector<CommitStep>& steps) {
  std::string out;
  for (const CommitStep& step : steps) {
    out += step.kind;
    out += ' ';
    putPath(out, step.from);
    if (step.kind != 'D') {
      out += ' ';
      putPath(out, step.to);
    }
    out += '\n';
  }
  out += kEndMark;
  return out;
}

bool decodeCommitSteps(std::string_view in, std::vector<CommitStep>& steps) {
  steps.clear();
  while (!in.empty()) {
    if (in == kEndMark) return true;
    CommitStep step{in[0], {}, {}};
    if ((step.kind != 'R' && step.kind != 'M' && step.kind != 'D') || in.size() < 2 || in[1] != ' ') return false;
    in.remove_prefix(2);
    if (!takePath(in, step.from)) return false;
    if (step.kind != 'D') {
      if (in.empty() || in[0] != ' ') return false;
      in.remove_prefix(1);
      if (!takePath(in, step.to)) return false;
    }
    if (in.empty() || in[0] != '\n') return false;
    in.remove_prefix(1);
    steps.push_back(std::move(step));
  }
  return false;  // no end mark: cut short
}

void replayCommitSteps(const std::vector<CommitStep>& steps) {
  for (const CommitStep& step : steps) {
    std::error_code ec;
    switch (step.kind) {
      case 'R':
        if (std::filesystem::exists(std::filesystem::symlink_status(step.from, ec))) {
          std::string error;
          createFolderPath(step.to.parent_path());
          (void)placeStagedFile(step.from, step.to, error);
        }
        break;
      case 'M':
        if (std::filesystem::exists(std::filesystem::symlink_status(step.from, ec))) {
          createFolderPath(step.to.parent_path());
          moveNoOverwrite(step.from, step.to);
        }
        break;
      default:
        removeFile(step.from);
        break;
    }
  }
}

void finishInterruptedCommit(const std::filesystem::path& runDir) {
  const std::filesystem::path journal = commitJournalPath(runDir);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(journal, ec))) return;
  std::vector<CommitStep> steps;
  if (decodeCommitSteps(readFileBytes(journal), steps)) {
    replayCommitSteps(steps);
    for (const CommitStep& step : steps) syncFolder((step.kind == 'D' ? step.from : step.to).parent_path());
  }
  removeFile(journal);
  syncFolder(journal.parent_path());
}

}  // namespace quillary
