#include "generate/material_selection.hpp"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "generate/filter_rules.hpp"
#include "generate/picture_links.hpp"
#include "generate/setting_values.hpp"
#include "library/usage_ledger.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

constexpr double kTolerance = 1e-7;

// A 0-based position drawn by `draw` (1-based, over the whole list) that has not
// failed in the current redraw loop; draws that hit a failed entry are passed over.
template <typename Draw>
std::size_t drawUntried(Draw&& draw, std::size_t size, const std::unordered_set<std::size_t>& failed) {
  while (true) {
    long long m = draw(static_cast<long long>(size));
    if (m < 1 || m > static_cast<long long>(size)) m = 1;
    const auto position = static_cast<std::size_t>(m - 1);
    if (!failed.contains(position)) return position;
  }
}

std::string extensionOf(const std::filesystem::path& path) {
  const std::string name = pathToUtf8(path.filename());
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

struct DrawnPicture {
  std::string caption;
  std::string bytes;  // the file as read for its caption (collected material only)
};

DrawnPicture readPicture(Generation& gen, const std::filesystem::path& path) {
  DrawnPicture picture;
  if (gen.form().checked(ctl::MaterialCollected)) {
    picture.bytes = readFileBytes(path);
    picture.caption = applyFilterRules(gen.form(), readCaption(picture.bytes));
  } else {
    picture.caption = captionFromFileName(path);
  }
  return picture;
}

bool captionTooLong(Generation& gen, double length) {
  return length > static_cast<double>(readInteger(gen.form(), ctl::JokeMaxLength)) + kTolerance;
}

bool outsideJokeWindow(Generation& gen, double length) {
  return length < readReal(gen.form(), ctl::JokeMinChars) - kTolerance ||
         length > readReal(gen.form(), ctl::JokeMaxChars) + kTolerance;
}

// Drops the entries that already failed `fails` in this run.
template <typename Fails>
void dropKnownFailures(std::vector<std::filesystem::path>& list,
                       const std::unordered_map<std::string, double>& failed, Fails&& fails) {
  if (failed.empty()) return;
  std::erase_if(list, [&](const std::filesystem::path& path) {
    const auto it = failed.find(path.native());
    return it != failed.end() && fails(it->second);
  });
}

// Remembers entry m as failed with its length and takes it out of the list.
void dropFailed(std::vector<std::filesystem::path>& list, std::size_t m,
                std::unordered_map<std::string, double>& failed, double length) {
  failed[list[m].native()] = length;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(m));
}

}  // namespace

double halfByteLength(std::string_view text) { return static_cast<double>(gbkLength(text)) / 2.0; }

long long drawJoke(RandomSource& random, long long size) {
  random.reseedRandom();
  return random.randomInRange(1, size);
}

void pictureSection(Generation& gen, WorkingArticle& article) {
  Form& form = gen.form();
  if (readInteger(form, ctl::GifCount) == 0) return;
  article.pictureList = listItems(pathFromUtf8(form.text(ctl::LibraryFolder)), kPicturePatterns);
  dropKnownFailures(article.pictureList, gen.failed.pictures,
                    [&](double length) { return captionTooLong(gen, length); });
  article.stillCount = 0;
  auto drawPicture = [&](long long size) { return gen.random.drawInRange(1, size); };

  const long long n = readInteger(form, ctl::GifCount);
  for (long long i = 1; i <= n; ++i) {
    auto& list = article.pictureList;
    if (list.empty()) return;
    std::size_t m = drawUntried(drawPicture, list.size(), {});

    if (form.checked(ctl::ForceStill)) {
      const bool gif = extensionOf(list[m]) == ".gif";
      if (!gif) ++article.stillCount;
      if (gif && readInteger(form, ctl::GifCount) - i <= 3 && article.stillCount < 3) {
        std::size_t stills = 0;
        for (const auto& path : list) stills += extensionOf(path) != ".gif";
        if (stills == 0) continue;  // no still picture left: this picture is skipped
        std::unordered_set<std::size_t> failed{m};
        do {
          m = drawUntried(drawPicture, list.size(), failed);
          failed.insert(m);
          gen.ctx.waitFor(10, 0);
        } while (extensionOf(list[m]) == ".gif");
      }
    }

    // Length limit: a picture whose caption is too long leaves the run's draws; the
    // redraw goes on among the rest and ends the section when none is left. One
    // pause for the whole redraw keeps a library of long captions from costing a
    // second per entry.
    DrawnPicture picture = readPicture(gen, list[m]);
    double length = halfByteLength(picture.caption);
    if (captionTooLong(gen, length)) {
      do {
        dropFailed(list, m, gen.failed.pictures, length);
        if (list.empty()) return;
        m = drawUntried(drawPicture, list.size(), {});
        picture = readPicture(gen, list[m]);
        length = halfByteLength(picture.caption);
      } while (captionTooLong(gen, length));
      gen.ctx.waitFor(1, 1);
    }

    const std::filesystem::path path = list[m];
    if (picture.caption.empty()) picture.caption = captionFromFileName(path);
    const ItemKey key = itemKey(toGbk(picture.caption));
    article.pictureKey = key;
    const int number = article.picturesUsed + 1;
    if (number == 1) setTitleFromPicture(gen, article, picture.caption);

    const std::string link = pictureLink(gen, number, path, picture.bytes, key);

    gen.ctx.checkStop();
    const auto ledger = pictureLedgerPath(gen.ctx.runDir());
    const long long count = ledgerGet(ledger, key) + 1;
    ledgerPut(ledger, key, count);
    if (count >= readInteger(form, ctl::MaxUses)) {
      gen.ctx.checkStop();
      deleteItem(path);
    }

    const std::string used = pictureFragment(gen, article, number, picture.caption, link);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(m));
    ++article.picturesUsed;
    gen.ctx.waitFor(1, 1);
    gen.ctx.appendLog("使用图片：" + used);
  }
}

void jokeSection(Generation& gen, WorkingArticle& article) {
  Form& form = gen.form();
  const std::filesystem::path folder = pathFromUtf8(form.text(ctl::LibraryFolder));
  article.jokeList = listItems(folder, kTextItemPattern);
  dropKnownFailures(article.jokeList, gen.failed.jokes,
                    [&](double length) { return outsideJokeWindow(gen, length); });
  if (form.checked(ctl::LocalPicture)) {
    article.jpgList = listItems(pathFromUtf8(form.text(ctl::JokePictureFolder)), "*.jpg");
    article.jpgCount = article.jpgList.size();
  }
  if (readInteger(form, ctl::GifCount) == 0) article.title.clear();
  auto draw = [&](long long size) { return drawJoke(gen.random, size); };

  const long long n = readInteger(form, ctl::JokeCount);
  for (long long i = 1; i <= n; ++i) {
    auto& list = article.jokeList;
    if (list.empty()) return;
    // A joke outside the length window leaves the run's draws, so no file is read
    // twice for it; the section ends when no joke is left.
    std::size_t m = drawUntried(draw, list.size(), {});
    std::string text = readText(list[m]);
    for (double length = halfByteLength(text); outsideJokeWindow(gen, length); length = halfByteLength(text)) {
      dropFailed(list, m, gen.failed.jokes, length);
      if (list.empty()) return;
      m = drawUntried(draw, list.size(), {});
      text = readText(list[m]);
    }

    const int number = article.jokesUsed + 1;
    setTitleFromJoke(gen, article, text);
    std::string jokeN = jokeText(gen, number, text);
    const JokePictureOutcome outcome = jokePicture(gen, article, number, jokeN);
    if (outcome == JokePictureOutcome::Skip) continue;
    if (outcome == JokePictureOutcome::EndSection) return;

    gen.ctx.checkStop();
    const ItemKey key = itemKey(toGbk(jokeN));
    const auto ledger = jokeLedgerPath(gen.ctx.runDir());
    const long long count = ledgerGet(ledger, key) + 1;
    ledgerPut(ledger, key, count);
    if (count > readInteger(form, ctl::MaxUses)) {
      gen.ctx.checkStop();
      deleteItem(list[m]);
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(m));
    ++article.jokesUsed;
    gen.ctx.appendLog("使用段子：" + jokeN);
    gen.ctx.waitFor(1, 1);
  }
}

}  // namespace quillary
