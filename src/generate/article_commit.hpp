#pragma once
// Writing an article together with its uses: the article's file (or folder), the
// two usage ledgers and the deletion of the items it used up land in one step
// with the stop check, or none of them does. A stop before that step leaves no
// article, no count and no deletion behind.
#include <filesystem>
#include <string>
#include <vector>

#include "generate/article_output.hpp"
#include "generate/generation_context.hpp"

namespace quillary {

// An article that could not be written, or whose uses could not be counted; the
// reason is fit to show the user. The run reports it and ends.
struct ArticleFailure {
  std::string reason;
};

enum class UsageKind { Picture, Joke };

// The run's ledger of that kind, read again only when its file changed since the
// run last read or wrote it. Throws ArticleFailure when the file cannot be read.
UsageLedger& heldLedger(Generation& gen, UsageKind kind);

// What an article writes: the HTML page, or the text form's folder with "内容.txt"
// and the pictures moved into it.
struct ArticleFiles {
  std::filesystem::path file;
  std::string bytes;
  std::filesystem::path folder;  // text form: made in the commit; empty for HTML
  std::vector<PictureMove> moves;
};

// Commits the article's files, its uses and its deletions together. Throws
// JobStopped when the stop came first (nothing is written then) and ArticleFailure
// when a file cannot be written (nothing is counted then).
void commitArticle(Generation& gen, WorkingArticle& article, const ArticleFiles& files);

// Puts the article's lists back, as they were listed, into the run's listings.
void returnLists(Generation& gen, WorkingArticle& article);

}  // namespace quillary
