#include "generate/material_selection.hpp"

#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "generate/article_commit.hpp"
#include "generate/filter_rules.hpp"
#include "generate/picture_links.hpp"
#include "generate/setting_values.hpp"
#include "library/usage_ledger.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

using namespace std::chrono_literals;

namespace {

constexpr double kTolerance = 1e-7;

// A 0-based position drawn by `draw` (1-based, over the whole list) that has not
// failed in the current redraw loop; draws that hit a failed entry are passed over.
template <typename Draw>
std::size_t drawUntried(Draw&& draw, std::size_t size,
                        const std::unordered_set<std::size_t>& failed) {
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
  return length > static_cast<double>(readInteger(gen.form(), ctl::CaptionMaxLength)) + kTolerance;
}

bool outsideJokeWindow(Generation& gen, double length) {
  return length < readReal(gen.form(), ctl::JokeMinChars) - kTolerance ||
         length > readReal(gen.form(), ctl::JokeMaxChars) + kTolerance;
}

using TakenEntries = std::vector<std::pair<std::size_t, std::filesystem::path>>;

// Takes entry m out of the list: the last entry moves into its place, so a large
// list costs nothing to shrink (the draws stay uniform). The log lets the run put
// the list back as it was listed.
void takeEntry(std::vector<std::filesystem::path>& list, TakenEntries& taken, std::size_t m) {
  taken.emplace_back(m, std::move(list[m]));
  if (m + 1 != list.size()) list[m] = std::move(list.back());
  list.pop_back();
}

// Drops the entries that already failed `fails` in this run.
template <typename Fails>
void dropKnownFailures(std::vector<std::filesystem::path>& list, TakenEntries& taken,
                       const std::unordered_map<std::string, double>& failed, Fails&& fails) {
  if (failed.empty()) return;
  for (std::size_t i = list.size(); i-- > 0;) {
    const auto it = failed.find(list[i].native());
    if (it != failed.end() && fails(it->second)) takeEntry(list, taken, i);
  }
}

// Remembers entry m as failed with its length and takes it out of the list.
void dropFailed(std::vector<std::filesystem::path>& list, TakenEntries& taken, std::size_t m,
                std::unordered_map<std::string, double>& failed, double length) {
  failed[list[m].native()] = length;
  takeEntry(list, taken, m);
}

// The item's count after this use: the ledger's count, or the count this article
// already gave it, plus one. Written with the article.
long long countUse(Generation& gen, std::map<ItemKey, long long>& uses, UsageKind kind,
                   const ItemKey& key) {
  auto it = uses.find(key);
  const long long before = it != uses.end() ? it->second : heldLedger(gen, kind).get(key);
  const long long count = before + 1;
  uses[key] = count;
  return count;
}

}  // namespace

double halfByteLength(std::string_view text) { return static_cast<double>(gbkLength(text)) / 2.0; }

long long drawJoke(RandomSource& random, long long size) {
  random.reseedRandom();
  return random.randomInRange(1, size);
}

namespace {

long long drawPicture(Generation& gen, long long size) { return gen.random.drawInRange(1, size); }

// With "force still pictures", the last slots of a GIF-heavy article take a still
// picture instead of the GIF drawn: the index to use, or nullopt when no still
// picture is left and the slot is skipped.
std::optional<std::size_t> stillWhenDue(Generation& gen, WorkingArticle& article, long long slot,
                                        std::size_t m) {
  const auto& list = article.pictureList;
  const bool gif = extensionOf(list[m]) == ".gif";
  if (!gif) ++article.stillCount;
  if (!gif || readInteger(gen.form(), ctl::GifCount) - slot > 3 || article.stillCount >= 3)
    return m;
  std::size_t stills = 0;
  for (const auto& path : list) stills += extensionOf(path) != ".gif";
  if (stills == 0) return std::nullopt;
  std::unordered_set<std::size_t> failed{m};
  do {
    m = drawUntried([&](long long size) { return drawPicture(gen, size); }, list.size(), failed);
    failed.insert(m);
    gen.ctx.waitFor(10ms);
  } while (extensionOf(list[m]) == ".gif");
  return m;
}

// Length limit: a picture whose caption is too long leaves the run's draws; the
// redraw goes on among the rest, and there is none when no picture is left. One
// pause for the whole redraw keeps a library of long captions from costing a
// second per entry.
std::optional<DrawnPicture> pictureThatFits(Generation& gen, WorkingArticle& article,
                                            std::size_t& m) {
  auto& list = article.pictureList;
  DrawnPicture picture = readPicture(gen, list[m]);
  double length = halfByteLength(picture.caption);
  if (!captionTooLong(gen, length)) return picture;
  do {
    dropFailed(list, article.picturesTaken, m, gen.failed.pictures, length);
    if (list.empty()) return std::nullopt;
    m = drawUntried([&](long long size) { return drawPicture(gen, size); }, list.size(), {});
    picture = readPicture(gen, list[m]);
    length = halfByteLength(picture.caption);
  } while (captionTooLong(gen, length));
  gen.ctx.waitFor(1s);
  return picture;
}

// Puts picture m into the article: title, link, count, fragment.
void usePicture(Generation& gen, WorkingArticle& article, std::size_t m, DrawnPicture picture) {
  const std::filesystem::path path = article.pictureList[m];
  if (picture.caption.empty()) picture.caption = captionFromFileName(path);
  const ItemKey key = itemKey(toGbk(picture.caption));
  article.pictureKey = key;
  const int number = article.picturesUsed + 1;
  if (number == 1) setTitleFromPicture(gen, article, picture.caption);

  const std::string link = pictureLink(gen, number, path, picture.bytes, key);
  const long long count = countUse(gen, article.pictureUses, UsageKind::Picture, key);
  if (count >= readInteger(gen.form(), ctl::MaxUses)) article.usedUp.push_back(path);

  const std::string used = pictureFragment(gen, article, number, picture.caption, link);
  takeEntry(article.pictureList, article.picturesTaken, m);
  ++article.picturesUsed;
  gen.ctx.waitFor(1s);
  gen.ctx.appendLog("使用图片：" + used);
}

}  // namespace

void pictureSection(Generation& gen, WorkingArticle& article) {
  Form& form = gen.form();
  if (readInteger(form, ctl::GifCount) == 0) return;
  article.pictureFolder = pathFromUtf8(form.text(ctl::LibraryFolder));
  article.pictureList = gen.memory->listings.take(article.pictureFolder, kPicturePatterns);
  dropKnownFailures(article.pictureList, article.picturesTaken, gen.failed.pictures,
                    [&](double length) { return captionTooLong(gen, length); });
  article.stillCount = 0;

  const long long n = readInteger(form, ctl::GifCount);
  for (long long i = 1; i <= n; ++i) {
    if (article.pictureList.empty()) return;
    std::optional<std::size_t> m = drawUntried(
        [&](long long size) { return drawPicture(gen, size); }, article.pictureList.size(), {});
    if (form.checked(ctl::ForceStill)) m = stillWhenDue(gen, article, i, *m);
    if (!m) continue;  // no still picture left: this slot is skipped
    std::optional<DrawnPicture> picture = pictureThatFits(gen, article, *m);
    if (!picture) return;
    usePicture(gen, article, *m, std::move(*picture));
  }
}

void jokeSection(Generation& gen, WorkingArticle& article) {
  Form& form = gen.form();
  article.jokeFolder = pathFromUtf8(form.text(ctl::LibraryFolder));
  article.jokeList = gen.memory->listings.take(article.jokeFolder, kTextItemPattern);
  dropKnownFailures(article.jokeList, article.jokesTaken, gen.failed.jokes,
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
    for (double length = halfByteLength(text); outsideJokeWindow(gen, length);
         length = halfByteLength(text)) {
      dropFailed(list, article.jokesTaken, m, gen.failed.jokes, length);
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

    const ItemKey key = itemKey(toGbk(jokeN));
    const long long count = countUse(gen, article.jokeUses, UsageKind::Joke, key);
    if (count > readInteger(form, ctl::MaxUses)) article.usedUp.push_back(list[m]);
    takeEntry(list, article.jokesTaken, m);
    ++article.jokesUsed;
    gen.ctx.appendLog("使用段子：" + jokeN);
    gen.ctx.waitFor(1s);
  }
}

}  // namespace quillary
