// Near-duplicate detection: the check of one new item against a library of
// 100,000, a whole-library "去重" pass over 100,000 jokes and 20,000 pictures, and
// precision and recall on generated near-copies at the default thresholds.
//
// Every library is generated into a temporary folder and removed afterwards.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"
#include "library/dedupe_job.hpp"
#include "library/material_library.hpp"
#include "library/near_duplicate_index.hpp"
#include "library/picture_fingerprint.hpp"
#include "library/test_pictures.hpp"
#include "library/text_fingerprint.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace {

using namespace quillary;

// Frequent characters of everyday Chinese, so generated jokes share many 3-grams
// by chance, as real ones do.
const std::u32string kCommon =
    U"的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可下而过"
    U"天去能对小多然于心学么之都"
    U"好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但现前些所同日手又行意动方期它头经"
    U"长儿回位分爱老因很给名法间斯知"
    U"世什两次使身者被高已亲其进此话常与活正感见明问力理尔点文几定本公特做外孩相西果走将月十实向声"
    U"车全信重三机工物气每并别真打太新"
    U"比才便夫再书部水像眼等体却加电主界门利海受听表德少克代员许稜先口由死安写性马光白或住难望教命"
    U"花结乐色更拉东神记处让母父应直字"
    U"场平报友关放至张认接告入笑内英军候民岁往何度山觉路带万男边风解叫任金快原吃妈变通师立象数四失"
    U"满战远格士音轻目条呢病始达深完今";

// Draws a length of 30 to 120 characters and adds a full-width comma before indexes 12, 24 and so
// on, plus a closing full-width period, so a 30-character draw yields 30 + 2 + 1 = 33 characters.
std::u32string randomJoke(std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> length(30, 120);
  // Zipf-like: low indexes far more often.
  std::uniform_real_distribution<double> u(0, 1);
  std::u32string text;
  const std::size_t n = length(random);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && i % 12 == 0) text += U'，';
    // Raising u to the power 2.5 skews picks toward the front of the table: u = 0.5 gives about
    // 0.18, so the index lands near the first fifth. The min keeps the index inside the table
    // should the product reach its size.
    const auto k = static_cast<std::size_t>(std::pow(u(random), 2.5) * kCommon.size());
    text += kCommon[std::min(k, kCommon.size() - 1)];
  }
  text += U'。';
  return text;
}

// Emits one-, two- or three-byte UTF-8 forms, which covers the characters this file builds. For
// example, U+7684 becomes E7 9A 84.
std::string utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The kinds of near-copy material services are full of.
std::u32string nearCopy(const std::u32string& original, std::mt19937& random) {
  std::u32string copy;
  // Kind 0 replaces every comma and period with "! " or "…", and the other kinds keep the
  // punctuation. Kinds 1 to 4 then apply the single change in the switch below, so each copy gets
  // exactly one sort of edit.
  const int kind = static_cast<int>(random() % 5);
  for (char32_t c : original) {
    if (c == U'，' || c == U'。') {
      if (kind == 0) copy += (random() % 2) ? U"! " : U"…";  // other punctuation
      if (kind != 0) copy += c;
      continue;
    }
    copy += c;
  }
  switch (kind) {
    case 1:
      copy += (random() % 2) ? U"哈哈哈" : U"哈哈";
      break;  // a laugh added
    case 2:
      copy = U"１２３、" + copy;
      break;   // full-width numbering
    case 3: {  // one character changed
      // The position may fall on punctuation, which is then replaced by a table character as well.
      // copy is never empty here, because randomJoke always ends with a period.
      const std::size_t at = random() % copy.size();
      copy[at] = kCommon[random() % kCommon.size()];
      break;
    }
    case 4:
      copy += U"（转自网络）";
      break;  // a source note
    default:
      break;
  }
  return copy;
}

// Dereferences the result without a check, so this relies on every generated text yielding a
// signature.
JokeSignature signatureOf(const std::u32string& text) { return *jokeSignature(utf8(text)); }

// --- one new item against 100,000 --------------------------------------------

struct JokeIndex {
  NearDuplicateIndex index{"unused"};
  std::vector<JokeSignature> probes;
  // Indexes n jokes under the names "0.txt", "1.txt" and so on. The 1,000 probes are drawn
  // afterwards from the same generator, so they are fresh jokes and not copies of indexed ones.
  explicit JokeIndex(std::size_t n) {
    std::mt19937 random(1);
    for (std::size_t i = 0; i < n; ++i) {
      Fingerprint fp;
      fp.comparable = true;
      fp.signature = signatureOf(randomJoke(random));
      index.add(std::to_string(i) + ".txt", 0, 0, std::move(fp));
    }
    for (int i = 0; i < 1000; ++i) probes.push_back(signatureOf(randomJoke(random)));
  }
};

void BM_JokeCheckIndexed(benchmark::State& state) {
  // A function-local static, so the index is built once, on the first call, from the first
  // argument and reused for every later run. The next benchmark builds its own with the same seed
  // and so holds the same jokes.
  static JokeIndex lib(static_cast<std::size_t>(state.range(0)));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    // Probes cycle through the 1,000 prepared signatures with the default 0.8 threshold.
    lib.index.forEachTextMatch(lib.probes[i++ % lib.probes.size()], 0.8,
                               [&](std::size_t, double) { ++found; });
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_JokeCheckIndexed)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same check by comparing with every signature: what the banding saves.
void BM_JokeCheckEveryItem(benchmark::State& state) {
  static JokeIndex lib(static_cast<std::size_t>(state.range(0)));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    // A threshold of 0 lets every candidate through, and the callback counts only scores of at
    // least 0.8, so the work done is the full comparison while found stays comparable with the
    // indexed check.
    lib.index.forEachTextMatch(lib.probes[i++ % lib.probes.size()], 0.0,
                               [&](std::size_t, double s) { found += s >= 0.8; });
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_JokeCheckEveryItem)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Signature of a new joke (what the check adds before the lookup).
void BM_JokeSignature(benchmark::State& state) {
  std::mt19937 random(3);
  const std::string joke = utf8(randomJoke(random));
  for (auto _ : state) benchmark::DoNotOptimize(jokeSignature(joke));
}
BENCHMARK(BM_JokeSignature)->Unit(benchmark::kMicrosecond);

void BM_PictureCheckIndexed(benchmark::State& state) {
  // Built once from random 64-bit hashes, so no two pictures are deliberately alike. Each query is
  // a fresh random hash with 6 as the match limit.
  static NearDuplicateIndex index = [&] {
    NearDuplicateIndex idx{"unused"};
    std::mt19937_64 random(2);
    for (long i = 0; i < state.range(0); ++i) {
      Fingerprint fp;
      fp.kind = ItemKind::Picture;
      fp.comparable = true;
      fp.hash = random();
      idx.add(std::to_string(i) + ".gif", 0, 0, std::move(fp));
    }
    return idx;
  }();
  std::mt19937_64 random(5);
  std::size_t found = 0;
  for (auto _ : state) index.forEachPictureMatch(random(), 6, [&](std::size_t, int) { ++found; });
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_PictureCheckIndexed)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Hash of a new picture: decoding its first frame is most of a picture's check.
void BM_PictureHash320x240Jpeg(benchmark::State& state) {
  // A 320×240 pattern picture encoded at JPEG quality 85 and hashed on every iteration.
  const std::string jpeg = testing::encodeJpeg(testing::patternPicture(320, 240, 1), 85);
  for (auto _ : state) benchmark::DoNotOptimize(pictureHash(jpeg));
}
BENCHMARK(BM_PictureHash320x240Jpeg)->Unit(benchmark::kMicrosecond);

// --- whole library ----------------------------------------------------------

struct GeneratedLibrary {
  testing::TempDir dir;
  // Initialised from dir, which is declared first and so already exists.
  std::filesystem::path gif = dir / "gif";
  GeneratedLibrary(std::size_t jokes, std::size_t pictures) {
    std::filesystem::create_directories(gif);
    std::mt19937 random(11);
    std::u32string previous;
    for (std::size_t i = 0; i < jokes; ++i) {
      // One in twenty is a near-copy of the one before.
      const std::u32string text = (i % 20 == 19) ? nearCopy(previous, random) : randomJoke(random);
      previous = text;
      (void)writeTextItem(gif, utf8(text));
    }
    for (std::size_t i = 0; i < pictures; ++i) {
      // Widths are 48, 64, 80 or 96 with a height of 48, and the seed is i / 2, so items 0 and 1,
      // 2 and 3, and so on share a pattern. Odd items are halved in width, cut to a height of 24
      // and saved as JPEG at quality 70, while even items are saved as PNG.
      auto picture = testing::patternPicture(48 + static_cast<int>(random() % 4) * 16, 48,
                                             static_cast<unsigned>(i / 2));
      const std::string bytes =
          i % 2 ? testing::encodeJpeg(testing::resized(picture, picture.width / 2, 24), 70)
                : testing::encodePng(picture);
      // Pairs of the same picture, one resized and re-encoded, each with a trailer.
      (void)writePictureItem(gif / (std::to_string(i) + (i % 2 ? ".jpg" : ".png")), bytes,
                             "图" + std::to_string(i), "http://x/" + std::to_string(i));
    }
  }
};

// Uses a fresh form each call, so the log holds only this run. The removal count is the number of
// times the removal message appears, with the search restarting one byte past each hit.
double dedupeSeconds(const GeneratedLibrary& lib, std::size_t& removed) {
  MemoryForm form;
  form.setText(ctl::ScreenFolder, pathToUtf8(lib.gif));
  RecordingPacer pacer;
  std::stop_source stop;
  JobContext ctx(form, stop.get_token(), pacer, lib.dir.path(), ServiceSettings{});
  const auto start = std::chrono::steady_clock::now();
  runDedupe(ctx);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string log = form.text(ctl::ScreenLog);
  removed = 0;
  for (std::size_t p = log.find("近似重复，已删除"); p != std::string::npos;
       p = log.find("近似重复，已删除", p + 1))
    ++removed;
  return seconds;
}

// First pass builds the index from the folder; the second finds it stored.
void BM_WholeLibraryPass(benchmark::State& state) {
  GeneratedLibrary lib(static_cast<std::size_t>(state.range(0)),
                       static_cast<std::size_t>(state.range(1)));
  std::size_t removedCold = 0, removedWarm = 0;
  double cold = 0, warm = 0;
  for (auto _ : state) {
    // The warm pass runs on the folder the cold pass has already thinned. Only the cold time is
    // handed to the manual timer, and both times are reported as counters.
    cold = dedupeSeconds(lib, removedCold);
    warm = dedupeSeconds(lib, removedWarm);
    state.SetIterationTime(cold);
  }
  state.counters["cold_s"] = cold;
  state.counters["warm_s"] = warm;
  state.counters["removed"] = static_cast<double>(removedCold);
  state.counters["removed_again"] = static_cast<double>(removedWarm);
}
BENCHMARK(BM_WholeLibraryPass)
    ->Args({100000, 20000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// --- precision and recall ---------------------------------------------------

// Originals and distractors are indexed; each near-copy must find its original
// and nothing else; fresh jokes and pictures must find nothing.
void BM_PrecisionRecall(benchmark::State& state) {
  // The index holds 2n jokes. Only the first n get near-copies, so the second half serve purely as
  // distractors.
  const std::size_t n = 2000;
  std::size_t truePositives = 0, falsePositives = 0, missed = 0;
  // Computes both ratios from the counters, then zeroes the counters so that the picture section
  // starts fresh.
  auto report = [&](const std::string& kind) {
    state.counters[kind + "_precision"] =
        static_cast<double>(truePositives) / static_cast<double>(truePositives + falsePositives);
    state.counters[kind + "_recall"] =
        static_cast<double>(truePositives) / static_cast<double>(truePositives + missed);
    truePositives = falsePositives = missed = 0;
  };
  for (auto _ : state) {
    truePositives = falsePositives = missed = 0;
    std::mt19937 random(21);
    NearDuplicateIndex index{"unused"};
    std::vector<std::u32string> originals;
    for (std::size_t i = 0; i < 2 * n; ++i) {  // the second half are distractors
      originals.push_back(randomJoke(random));
      Fingerprint fp;
      fp.comparable = true;
      fp.signature = signatureOf(originals.back());
      index.add(std::to_string(i), 0, 0, std::move(fp));
    }
    // expected is -1 for fresh jokes. Any match other than the expected index counts as a false
    // positive, and a miss is counted only when an original exists. For example, a copy of item 5
    // matching both 5 and 4100 adds one true and one false positive.
    auto check = [&](const JokeSignature& s, long expected) {
      bool found = false;
      index.forEachTextMatch(s, 0.8, [&](std::size_t i, double) {
        if (static_cast<long>(i) == expected) {
          found = true;
        } else {
          ++falsePositives;
        }
      });
      if (found) ++truePositives;
      if (!found && expected >= 0) ++missed;
    };
    for (std::size_t i = 0; i < n; ++i)
      check(signatureOf(nearCopy(originals[i], random)), static_cast<long>(i));
    for (std::size_t i = 0; i < n; ++i) check(signatureOf(randomJoke(random)), -1);
    report("joke");

    NearDuplicateIndex pictures{"unused"};
    const std::size_t m = 300;
    std::vector<testing::Rgb> shown;
    // Pictures range from 160 to 319 wide and 120 to 239 high, with seeds 1000 to 1599. A picture
    // whose PNG yields no hash is stored with comparable set to false and a hash of 0.
    for (std::size_t i = 0; i < 2 * m; ++i) {
      shown.push_back(testing::patternPicture(160 + static_cast<int>(random() % 160),
                                              120 + static_cast<int>(random() % 120),
                                              static_cast<unsigned>(1000 + i)));
      Fingerprint fp;
      fp.kind = ItemKind::Picture;
      const auto hash = pictureHash(testing::encodePng(shown.back()));
      fp.comparable = hash.has_value();
      fp.hash = hash.value_or(0);
      pictures.add(std::to_string(i), 0, 0, std::move(fp));
    }
    auto checkPicture = [&](const std::string& bytes, long expected) {
      bool found = false;
      const auto hash = pictureHash(bytes);
      if (hash) {
        pictures.forEachPictureMatch(*hash, 6, [&](std::size_t i, int) {
          if (static_cast<long>(i) == expected) {
            found = true;
          } else {
            ++falsePositives;
          }
        });
      }
      if (found) ++truePositives;
      if (!found && expected >= 0) ++missed;
    };
    for (std::size_t i = 0; i < m; ++i) {
      testing::Rgb copy = shown[i];
      // Every variant is finally saved as JPEG at quality 60 to 89. For the brighter variant, each
      // byte is promoted to int, increased by 12 and capped at 255.
      switch (i % 3) {
        case 0:
          break;  // re-encoded
        case 1:
          copy = testing::resized(copy, copy.width * 2 / 3, copy.height * 2 / 3);
          break;  // smaller
        case 2:
          for (auto& p : copy.pixels) p = static_cast<unsigned char>(std::min(255, p + 12));
          break;  // brighter
      }
      checkPicture(testing::encodeJpeg(copy, 60 + static_cast<int>(random() % 30)),
                   static_cast<long>(i));
    }
    // Seeds 5000 and upward lie outside the indexed range of 1000 to 1599, so these pictures
    // should match nothing.
    for (std::size_t i = 0; i < m; ++i) {
      checkPicture(testing::encodeJpeg(
                       testing::patternPicture(200, 150, static_cast<unsigned>(5000 + i)), 80),
                   -1);
    }
    report("picture");
  }
}
BENCHMARK(BM_PrecisionRecall)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
