// The ledger held in memory gives exactly the file that the same changes made one by
// one through the profile file would give, whatever else the file holds.
#include "library/usage_ledger.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Binary mode keeps CRLF and LF line ends exactly as each case spells them.
void writeRaw(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// One starting file for the comparison; an empty string leaves both paths absent instead of
// writing an empty file, which is why the "empty file" case holds a single space.
struct LedgerCase {
  const char* what;
  std::string file;  // "" : no file
};

// The section header is converted with toGbk, the encoding the profile file holds; the cases put
// it nowhere, at the end without a line end, first, after a comment, and twice.
std::vector<LedgerCase> cases() {
  const std::string section = toGbk("[使用次数]");
  return {
      {"no file", ""},
      {"empty file", " "},
      {"other section only, no final line end", "[Other]\r\nx=1"},
      {"section line without line end", "[Other]\r\n" + section},
      {"keys, comments after them, another section",
       section + "\r\nabc=3\r\n; note=1\r\nDEF= \"7\" \r\n\r\n; trailer\r\n[Next]\r\nabc=99\r\n"},
      {"duplicate and differently cased keys, LF lines, no final line end",
       "; head\n" + section + "\nabc=1\nABC=5\n  def  =x12\n+plus=+4\nlast=2"},
      {"section named twice", section + "\r\nabc=1\r\n[Other]\r\n" + section + "\r\nghi=4\r\n"},
      {"values that are not numbers", section + "\r\nabc=\r\ndef=x\r\nghi=12abc\r\n"},
  };
}

// Every change goes both to the in-memory ledger and, through ledgerPut, to a second copy of the
// same file, so ledgerPut's result is the reference; repeated keys and keys that differ only in
// case exercise overwriting and lookup.
TEST(UsageLedger, ChangesInMemoryGiveTheBytesOfChangesMadeOneByOne) {
  const std::vector<std::pair<std::string, long long>> changes = {
      {"abc", 4},  {"new1", 1}, {"Def", 8},  {"ghi", 13},
      {"new1", 2}, {"plus", 5}, {"last", 3}, {"new2", 1}};
  for (const LedgerCase& c : cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path held = dir / "held.ini";
    const fs::path oneByOne = dir / "one.ini";
    // Both copies start from identical bytes; in the "no file" case neither exists, so load must
    // also succeed on an absent file.
    if (!c.file.empty()) {
      writeRaw(held, c.file);
      writeRaw(oneByOne, c.file);
    }
    UsageLedger ledger;
    std::string error;
    ASSERT_TRUE(ledger.load(held, error)) << error;
    // Before any change, reads must already agree with ledgerGet on the file, for "abc" and "ABC"
    // alike and for a key that is absent.
    for (const char* key : {"abc", "ABC", "def", "ghi", "plus", "last", "missing"}) {
      EXPECT_EQ(ledger.get(key), ledgerGet(oneByOne, key)) << key;
    }
    for (const auto& [key, count] : changes) {
      ledger.put(key, count);
      ASSERT_TRUE(ledgerPut(oneByOne, key, count));
      // A get right after a put returns the count just put, whatever the file held before.
      EXPECT_EQ(ledger.get(key), count);
    }
    EXPECT_EQ(ledger.bytes(), readFileBytes(oneByOne));
    // Read back from those bytes, it holds the same counts.
    ASSERT_TRUE(atomicWrite(held, ledger.bytes()));
    // A fresh ledger loaded from the written bytes must give the counts ledgerGet reads from the
    // one-by-one file.
    UsageLedger again;
    ASSERT_TRUE(again.load(held, error));
    for (const auto& [key, count] : changes)
      EXPECT_EQ(again.get(key), ledgerGet(oneByOne, key)) << key;
  }
}

TEST(UsageLedger, ManyKeysAndAFileThatCannotBeRead) {
  TempDir dir;
  UsageLedger ledger;
  // 5000 distinct MD5 hex keys, each with its index as its count; every seventh is then read back.
  for (int k = 0; k < 5000; ++k) ledger.put(md5Hex(std::to_string(k)), k);
  EXPECT_EQ(ledger.keyCount(), 5000u);
  for (int k = 0; k < 5000; k += 7) EXPECT_EQ(ledger.get(md5Hex(std::to_string(k))), k);

  // A folder where the file should be: it exists but cannot be read as a ledger.
  fs::create_directory(dir / "gif.ini");
  writeRaw(dir / "gif.ini" / "x", "x");
  std::string error;
  // The folder exists, so it is not taken as an absent file; load must fail and put the path into
  // the error text.
  EXPECT_FALSE(ledger.load(dir / "gif.ini", error));
  EXPECT_NE(error.find("gif.ini"), std::string::npos);
}

}  // namespace
}  // namespace quillary
