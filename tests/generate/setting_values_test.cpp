// Numbers typed into the boxes: integers and real numbers, whatever locale the
// process runs in (the window takes the user's locale at start-up).
#include "generate/setting_values.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "common/temp_dir.hpp"

namespace quillary {
namespace {

struct RealCase {
  const char* text;
  double value;
};

const RealCase kRealCases[] = {
    {"19.5", 19.5},   {"  20", 20.0}, {"+7.25", 7.25}, {"-3.5字", -3.5}, {".5", 0.5},
    {"500字", 500.0}, {"二十", 0.0},  {"", 0.0},       {"1e999", 0.0},   {"19,5", 19.0},
};

void expectRealCases() {
  for (const auto& c : kRealCases) EXPECT_DOUBLE_EQ(parseReal(c.text), c.value) << c.text;
}

TEST(SettingValues, RealNumbers) { expectRealCases(); }

// A locale whose decimal separator is a comma, built from the system's locale
// sources into a temporary folder.
TEST(SettingValues, RealNumbersIgnoreACommaDecimalLocale) {
  testing::TempDir dir;
  const std::string build =
      "localedef -i de_DE -f ISO-8859-1 '" + (dir / "de_DE").string() + "' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "no locale sources to build de_DE from";
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE"), nullptr);
  ::unsetenv("LOCPATH");
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  expectRealCases();
  std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(SettingValues, Integers) {
  const std::pair<const char*, long long> cases[] = {
      {"5", 5}, {" 12个", 12}, {"-1", -1}, {"十", 0}, {"", 0}, {"99999999999999999999", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parseInteger(text), value) << text;
}

}  // namespace
}  // namespace quillary
