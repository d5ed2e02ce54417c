#pragma once
// The note that makes an article's commit whole across a crash. Before the first
// file of an article is placed, the list of everything the commit does (staged
// files to rename, pictures to move, items to delete) is put in place as one file;
// it is removed once all of it is done and on disk. A run that finds the note (the
// program ended in the middle of a commit) finishes that commit first.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace quillary {

struct CommitStep {
  char kind;  // 'R' rename a staged file over its target, 'M' move without replacing, 'D' delete
  std::filesystem::path from;
  std::filesystem::path to;  // empty for 'D'
};

// runDir/"data"/".~quillary-article-commit"
std::filesystem::path commitJournalPath(const std::filesystem::path& runDir);

std::string encodeCommitSteps(const std::vector<CommitStep>& steps);
// False when the text is damaged (a note cut short is never acted upon).
bool decodeCommitSteps(std::string_view text, std::vector<CommitStep>& steps);

// Carries out the steps that are still to do: a rename whose staged file is gone,
// a move whose source is gone and a deletion of a missing file were done already.
Status replayCommitSteps(const std::vector<CommitStep>& steps);

// Finishes a commit that a crash interrupted, if the run directory holds its note;
// the note is kept, and the first failure returned, while a step cannot be done.
Status finishInterruptedCommit(const std::filesystem::path& runDir);

}  // namespace quillary
