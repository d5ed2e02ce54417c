/*
 * Encodes, decodes and replays the file steps of one article's commit, kept as a note in the run's
 * "data" folder. Each step is a kind letter, a length-prefixed path and, except for a deletion, a
 * second path, on a line of its own; the list ends with "end". finishInterruptedCommit reads the
 * note, replays it and flushes the folders involved, and only then removes the note. A note that
 * does not decode is removed without being acted on.
 */
#include "generate/commit_journal.hpp"

#include <cstdio>
#include <system_error>

#include "support/file_util.hpp"

namespace quillary {

namespace {

constexpr std::string_view kEndMark = "end\n";

// The length in bytes, ':', then the UTF-8 path, e.g. "7:a/b.txt". Because of the length, a path
// may hold spaces, colons or line breaks.
void putPath(std::string& out, const std::filesystem::path& path) {
  const std::string text = pathToUtf8(path);
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

bool takePath(std::string_view& in, std::filesystem::path& path) {
  const std::size_t colon = in.find(':');
  // At most nine digits, so the length cannot overflow size_t; a length beyond what remains fails.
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
    // The end mark must be all that remains: text after "end\n" fails as an unknown kind.
    if (in == kEndMark) return true;
    CommitStep step{in[0], {}, {}};
    if ((step.kind != 'R' && step.kind != 'M' && step.kind != 'D') || in.size() < 2 || in[1] != ' ')
      return false;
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

Status replayCommitSteps(const std::vector<CommitStep>& steps) {
  Status firstFailure;
  auto keep = [&](Status step) {
    // Only the first failure is kept; the later steps still run.
    if (firstFailure && !step) firstFailure = std::move(step);
  };
  for (const CommitStep& step : steps) {
    std::error_code ec;
    // A rename or move whose source is gone is skipped as already done. A deletion always goes to
    // removeFile.
    const bool sourceThere =
        std::filesystem::exists(std::filesystem::symlink_status(step.from, ec));
    switch (step.kind) {
      case 'R':
        if (sourceThere) {
          keep(createFolderPath(step.to.parent_path()));
          keep(placeStagedFile(step.from, step.to));
        }
        break;
      case 'M':
        if (sourceThere) {
          keep(createFolderPath(step.to.parent_path()));
          keep(moveNoOverwrite(step.from, step.to));
        }
        break;
      default:
        keep(removeFile(step.from));
        break;
    }
  }
  return firstFailure;
}

Status finishInterruptedCommit(const std::filesystem::path& runDir) {
  const std::filesystem::path journal = commitJournalPath(runDir);
  std::error_code ec;
  // With no note there is nothing to finish.
  if (!std::filesystem::exists(std::filesystem::symlink_status(journal, ec))) return {};
  std::vector<CommitStep> steps;
  if (decodeCommitSteps(readFileBytes(journal), steps)) {
    // The note stays until every step is done, so the next run tries again.
    if (Status replayed = replayCommitSteps(steps); !replayed) return replayed;
    for (const CommitStep& step : steps) {
      // The folder of each step's result (its source for a deletion) is flushed, so every step is
      // on disk before the note goes.
      if (Status flushed = flushFolder((step.kind == 'D' ? step.from : step.to).parent_path());
          !flushed)
        return flushed;
    }
  }
  if (Status removed = removeFile(journal); !removed) return removed;
  // Flushing the data folder makes the note's removal itself lasting.
  return flushFolder(journal.parent_path());
}

}  // namespace quillary
