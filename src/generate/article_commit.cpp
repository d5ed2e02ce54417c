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
  return kind == UsageKind::Picture ? pictureLedgerPath(gen.ctx.runDir()) : jokeLedgerPath(gen.ctx.runDir());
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

struct StagedLedger {
  UsageKind kind;
  std::filesystem::path file;
  std::filesystem::path staged;
};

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

void commitArticle(Generation& gen, WorkingArticle& article, const ArticleFiles& files) {
  std::vector<StagedLedger> ledgers;
  std::filesystem::path stagedArticle;
  std::filesystem::path stagedJournal;
  auto discard = [&] {
    if (!stagedArticle.empty()) removeFile(stagedArticle).ignoreFailure();
    if (!stagedJournal.empty()) removeFile(stagedJournal).ignoreFailure();
    for (const StagedLedger& l : ledgers) {
      removeFile(l.staged).ignoreFailure();
      slotOf(gen, l.kind).reset();  // its uses were applied in memory: read it again
    }
  };
  auto fail = [&](std::string reason) {
    discard();
    throw ArticleFailure{std::move(reason)};
  };

  auto stage = [&](const std::filesystem::path& target, std::string_view bytes) {
    Result<std::filesystem::path> staged = stageFile(target, bytes);
    if (!staged) fail(staged.error());
    return std::move(staged).value();
  };
  auto makeFolder = [&](const std::filesystem::path& folder) {
    if (Status made = createFolderPath(folder); !made) fail(made.error());
  };
  const std::filesystem::path articleFolder = files.folder.empty() ? files.file.parent_path() : files.folder.parent_path();
  makeFolder(articleFolder);
  stagedArticle = stage(files.folder.empty() ? files.file : files.folder, files.bytes);

  for (const auto& [kind, uses] : {std::pair{UsageKind::Picture, &article.pictureUses},
                                   std::pair{UsageKind::Joke, &article.jokeUses}}) {
    if (uses->empty()) continue;
    UsageLedger* ledger = nullptr;
    try {
      ledger = &heldLedger(gen, kind);
    } catch (const ArticleFailure& failure) {
      fail(failure.reason);
    }
    for (const auto& [key, count] : *uses) ledger->put(key, count);
    const std::filesystem::path file = ledgerFileOf(gen, kind);
    ledgers.push_back({kind, file, {}});
    makeFolder(file.parent_path());
    ledgers.back().staged = stage(file, ledger->bytes());
  }

  // The note of everything the commit does, so that a crash in its middle is
  // finished by the next run.
  std::vector<CommitStep> steps;
  for (const PictureMove& move : files.moves) steps.push_back({'M', move.from, move.to});
  steps.push_back({'R', stagedArticle, files.file});
  for (const StagedLedger& l : ledgers) steps.push_back({'R', l.staged, l.file});
  for (const std::filesystem::path& item : article.usedUp) steps.push_back({'D', item, {}});
  const std::filesystem::path journal = commitJournalPath(gen.ctx.runDir());
  makeFolder(journal.parent_path());
  stagedJournal = stage(journal, encodeCommitSteps(steps));

  // One commit step: a stop requested before it leaves nothing behind.
  Status landed;
  try {
    landed = gen.ctx.commit([&]() -> Status {
      if (Status placed = placeStagedFile(stagedJournal, journal); !placed) return placed;
      stagedJournal.clear();
      auto undo = [&] { removeFile(journal).ignoreFailure(); };
      if (!files.folder.empty()) {
        if (Status made = createFolderPath(files.folder); !made) {
          undo();
          return made;
        }
        for (const PictureMove& move : files.moves) moveNoOverwrite(move.from, move.to).ignoreFailure();
      }
      if (Status placed = placeStagedFile(stagedArticle, files.file); !placed) {
        undo();
        return placed;
      }
      stagedArticle.clear();
      for (StagedLedger& ledger : ledgers) {
        if (Status placed = placeStagedFile(ledger.staged, ledger.file); !placed) {
          // Counts that cannot be written take their article with them.
          removeFile(files.file).ignoreFailure();
          undo();
          return placed;
        }
        ledger.staged.clear();
      }
      for (const std::filesystem::path& item : article.usedUp) deleteItem(item).ignoreFailure();
      return {};
    });
  } catch (...) {
    discard();
    throw;
  }
  if (!landed) fail(landed.error());

  // The renames are done; flushing the folders makes them survive a power loss, and
  // a folder that cannot be flushed has nothing more to be done about.
  flushFolder(articleFolder).ignoreFailure();
  if (!files.folder.empty()) flushFolder(files.folder).ignoreFailure();
  for (const StagedLedger& l : ledgers) {
    flushFolder(l.file.parent_path()).ignoreFailure();
    // What the run wrote is what it holds: no need to read it again.
    if (auto& slot = slotOf(gen, l.kind)) slot->stamp = fileStamp(l.file);
  }
  if (!article.usedUp.empty()) flushFolder(article.usedUp.front().parent_path()).ignoreFailure();
  // All of it is on disk: the note has done its work.
  removeFile(journal).ignoreFailure();
  flushFolder(journal.parent_path()).ignoreFailure();
}

void returnLists(Generation& gen, WorkingArticle& article) {
  if (!article.pictureFolder.empty()) {
    restoreList(article.pictureList, article.picturesTaken);
    gen.memory->listings.giveBack(article.pictureFolder, kPicturePatterns, std::move(article.pictureList));
  }
  if (!article.jokeFolder.empty()) {
    restoreList(article.jokeList, article.jokesTaken);
    gen.memory->listings.giveBack(article.jokeFolder, kTextItemPattern, std::move(article.jokeList));
  }
}

}  // namespace quillary
