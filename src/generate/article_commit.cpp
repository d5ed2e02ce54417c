#include "generate/article_commit.hpp"

#include <optional>

#include "generate/commit_journal.hpp"
#include "library/material_library.hpp"
#include "support/file_util.hpp"

namespace quillary {

namespace {

std::optional<RunMemory::HeldLedger>& slotOf(Generation& gen, UsageKind kind) {
  return kind == UsageKind::Picture ? gen.memory->pictureLedger : gen.memory->jokeLedger;
}

std::filesystem::path ledgerFileOf(Generation& gen, UsageKind kind) {
  return kind == UsageKind::Picture ? pictureLedgerPath(gen.ctx.runDir())
                                    : jokeLedgerPath(gen.ctx.runDir());
}

void restoreList(std::vector<std::filesystem::path>& list,
                 std::vector<std::pair<std::size_t, std::filesystem::path>>& taken) {
  // Undoes each take, latest first: the entry that moved into the gap goes back
  // to the end.
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    const std::size_t m = it->first;
    if (m == list.size()) {
      list.push_back(std::move(it->second));
    } else {
      list.push_back(std::move(list[m]));
      list[m] = std::move(it->second);
    }
  }
  taken.clear();
}

}  // namespace

UsageLedger& heldLedger(Generation& gen, UsageKind kind) {
  auto& slot = slotOf(gen, kind);
  const std::filesystem::path file = ledgerFileOf(gen, kind);
  // Taken before reading: a change made meanwhile shows at the next use.
  const FileStamp now = fileStamp(file);
  if (slot && slot->file == file && slot->stamp == now) return slot->ledger;
  slot.reset();
  RunMemory::HeldLedger held{file, now, {}};
  std::string error;
  if (!held.ledger.load(file, error)) throw ArticleFailure{error};
  slot = std::move(held);
  return slot->ledger;
}

namespace {

// One article's commit: the article, its ledgers and a note of the steps are first
// staged beside their targets; then, in one serialised step with the stop check,
// put in place with the deletions of used-up items; then flushed. A failure or a
// stop before the placing leaves nothing behind; a crash in its middle is finished
// by the next run from the note.
class ArticleCommit {
 public:
  ArticleCommit(Generation& gen, WorkingArticle& article, const ArticleFiles& files)
      : gen_(gen),
        article_(article),
        files_(files),
        articleFolder_(files.folder.empty() ? files.file.parent_path()
                                            : files.folder.parent_path()),
        journal_(commitJournalPath(gen.ctx.runDir())) {}
  ArticleCommit(const ArticleCommit&) = delete;
  ArticleCommit& operator=(const ArticleCommit&) = delete;
  ~ArticleCommit() {
    if (!placed_) discard();
  }

  void stageAll() {
    makeFolder(articleFolder_);
    stagedArticle_ = stage(files_.folder.empty() ? files_.file : files_.folder, files_.bytes);
    stageLedger(UsageKind::Picture, article_.pictureUses);
    stageLedger(UsageKind::Joke, article_.jokeUses);
    makeFolder(journal_.parent_path());
    stagedJournal_ = stage(journal_, encodeCommitSteps(steps()));
  }

  // One commit step of the job: a stop requested before it leaves nothing behind.
  void placeAll() {
    if (const Status landed = gen_.ctx.commit([this] { return placeInOneStep(); }); !landed)
      fail(landed.error());
    placed_ = true;
  }

  // The renames are done; flushing the folders makes them survive a power loss, and
  // a folder that cannot be flushed has nothing more to be done about.
  void flush() {
    flushFolder(articleFolder_).ignoreFailure();
    if (!files_.folder.empty()) flushFolder(files_.folder).ignoreFailure();
    for (const StagedLedger& l : ledgers_) {
      flushFolder(l.file.parent_path()).ignoreFailure();
      // What the run wrote is what it holds: no need to read it again.
      if (auto& slot = slotOf(gen_, l.kind)) slot->stamp = fileStamp(l.file);
    }
    if (!article_.usedUp.empty())
      flushFolder(article_.usedUp.front().parent_path()).ignoreFailure();
    // All of it is on disk: the note has done its work.
    removeFile(journal_).ignoreFailure();
    flushFolder(journal_.parent_path()).ignoreFailure();
  }

 private:
  struct StagedLedger {
    UsageKind kind;
    std::filesystem::path file;
    std::filesystem::path staged;
  };

  [[noreturn]] void fail(std::string reason) { throw ArticleFailure{std::move(reason)}; }

  std::filesystem::path stage(const std::filesystem::path& target, std::string_view bytes) {
    Result<std::filesystem::path> staged = stageFile(target, bytes);
    if (!staged) fail(staged.error());
    return std::move(staged).value();
  }

  void makeFolder(const std::filesystem::path& folder) {
    if (Status made = createFolderPath(folder); !made) fail(made.error());
  }

  void stageLedger(UsageKind kind, const std::map<ItemKey, long long>& uses) {
    if (uses.empty()) return;
    UsageLedger& ledger = heldLedger(gen_, kind);  // ArticleFailure when unreadable
    for (const auto& [key, count] : uses) ledger.put(key, count);
    const std::filesystem::path file = ledgerFileOf(gen_, kind);
    ledgers_.push_back({kind, file, {}});
    makeFolder(file.parent_path());
    ledgers_.back().staged = stage(file, ledger.bytes());
  }

  // The note of everything the placing does.
  std::vector<CommitStep> steps() const {
    std::vector<CommitStep> steps;
    for (const PictureMove& move : files_.moves) steps.push_back({'M', move.from, move.to});
    steps.push_back({'R', stagedArticle_, files_.file});
    for (const StagedLedger& l : ledgers_) steps.push_back({'R', l.staged, l.file});
    for (const std::filesystem::path& item : article_.usedUp) steps.push_back({'D', item, {}});
    return steps;
  }

  // Runs inside the commit step.
  Status placeInOneStep() {
    if (Status placed = placeStagedFile(stagedJournal_, journal_); !placed) return placed;
    stagedJournal_.clear();
    auto undo = [&](Status failure) {
      removeFile(journal_).ignoreFailure();
      return failure;
    };
    if (!files_.folder.empty()) {
      if (Status made = createFolderPath(files_.folder); !made) return undo(std::move(made));
      for (const PictureMove& move : files_.moves)
        moveNoOverwrite(move.from, move.to).ignoreFailure();
    }
    if (Status placed = placeStagedFile(stagedArticle_, files_.file); !placed)
      return undo(std::move(placed));
    stagedArticle_.clear();
    for (StagedLedger& l : ledgers_) {
      if (Status placed = placeStagedFile(l.staged, l.file); !placed) {
        // Counts that cannot be written take their article with them.
        removeFile(files_.file).ignoreFailure();
        return undo(std::move(placed));
      }
      l.staged.clear();
    }
    for (const std::filesystem::path& item : article_.usedUp) deleteItem(item).ignoreFailure();
    return {};
  }

  void discard() {
    if (!stagedArticle_.empty()) removeFile(stagedArticle_).ignoreFailure();
    if (!stagedJournal_.empty()) removeFile(stagedJournal_).ignoreFailure();
    for (const StagedLedger& l : ledgers_) {
      if (!l.staged.empty()) removeFile(l.staged).ignoreFailure();
      slotOf(gen_, l.kind).reset();  // its uses were applied in memory: read it again
    }
  }

  Generation& gen_;
  WorkingArticle& article_;
  const ArticleFiles& files_;
  const std::filesystem::path articleFolder_;
  const std::filesystem::path journal_;
  std::filesystem::path stagedArticle_;
  std::filesystem::path stagedJournal_;
  std::vector<StagedLedger> ledgers_;
  bool placed_ = false;
};

}  // namespace

void commitArticle(Generation& gen, WorkingArticle& article, const ArticleFiles& files) {
  ArticleCommit commit(gen, article, files);
  commit.stageAll();
  commit.placeAll();
  commit.flush();
}

void returnLists(Generation& gen, WorkingArticle& article) {
  if (!article.pictureFolder.empty()) {
    restoreList(article.pictureList, article.picturesTaken);
    gen.memory->listings.giveBack(article.pictureFolder, kPicturePatterns,
                                  std::move(article.pictureList));
  }
  if (!article.jokeFolder.empty()) {
    restoreList(article.jokeList, article.jokesTaken);
    gen.memory->listings.giveBack(article.jokeFolder, kTextItemPattern,
                                  std::move(article.jokeList));
  }
}

}  // namespace quillary
