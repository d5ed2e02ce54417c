/*
 * Checks how parseBatchArguments turns a batch command line into options or an error, and how
 * ConsoleOutput::printable strips terminal control from text before it is printed. Each case
 * drives the parser only through its public entry point and then inspects either the filled
 * options or a non-empty error.
 */
#include "batch_options.hpp"
#include "console_output.hpp"

#include <gtest/gtest.h>

namespace quillary::batch {
namespace {

TEST(BatchOptions, ParsesAJobWithOverridesPaceAndItems) {
  // Each --set pair is kept in the order given and split at the equals sign into name and value;
  // --items is accepted here because the job is collect.
  auto r = parseBatchArguments({"--run-dir", "r", "collect", "--set", "编辑框_文章数量=3", "--set",
                                "单选框_生成txt=真", "--pace", "0", "--items", "20"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->runDir, "r");
  EXPECT_EQ(r.options->job, BatchJob::Collect);
  ASSERT_EQ(r.options->overrides.size(), 2u);
  EXPECT_EQ(r.options->overrides[0].first, "编辑框_文章数量");
  EXPECT_EQ(r.options->overrides[1].second, "真");
  EXPECT_EQ(r.options->pace, 0.0);
  EXPECT_EQ(r.options->items, 20);
}

TEST(BatchOptions, RewriteTakesAnOptionalFile) {
  auto r = parseBatchArguments({"--run-dir", "r", "rewrite", "in.txt"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->input, "in.txt");
  // Without a trailing file the input stays unset; options is dereferenced directly because this
  // form must also be accepted.
  EXPECT_FALSE(parseBatchArguments({"--run-dir", "r", "rewrite"}).options->input);
}

TEST(BatchOptions, RejectsBadArguments) {
  // Every entry must yield no options and a non-empty error. Job-specific flags (--items,
  // --service) are refused under other jobs, and so are --items 0, a negative or nan pace, and a
  // --set with no name or no equals sign.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"generate"},                                    // no run dir
      {"--run-dir", "r"},                              // no job
      {"--run-dir", "r", "fly"},                       // unknown job
      {"--run-dir", "r", "generate", "extra"},         // stray argument
      {"--run-dir", "r", "generate", "--items", "3"},  // --items is for collect
      {"--run-dir", "r", "collect", "--items", "0"},
      {"--run-dir", "r", "collect", "--items", "x"},
      {"--run-dir", "r", "generate", "--pace", "-1"},
      {"--run-dir", "r", "generate", "--pace", "nan"},
      {"--run-dir", "r", "generate", "--set", "novalue"},
      {"--run-dir", "r", "generate", "--set", "=3"},
      {"--run-dir", "r", "generate", "--bogus"},
      {"--run-dir"},
      {"--run-dir", "r", "set-service"},  // nothing to set
      {"--run-dir", "r", "generate", "--service",
       "linkEndpoint=http://h"},  // --service is for set-service
      {"--run-dir", "r", "set-service", "--service", "novalue"},
  };
  for (const auto& args : bad) {
    auto r = parseBatchArguments(args);
    EXPECT_FALSE(r.options) << "accepted: " << ::testing::PrintToString(args);
    EXPECT_FALSE(r.error.empty());
  }
}

TEST(BatchOptions, HelpWinsOverEverythingElse) {
  // --help is honoured even after an unknown job word: it returns options with help set instead of
  // an error.
  auto r = parseBatchArguments({"fly", "--help"});
  ASSERT_TRUE(r.options);
  EXPECT_TRUE(r.options->help);
}

}  // namespace
}  // namespace quillary::batch

namespace quillary::batch {
namespace {

// Tabs and printable text survive, while escape sequences, bell, backspace, carriage return,
// newline and delete are removed; an escape cut off at the end of the text leaves nothing behind.
TEST(ConsoleOutput, PrintedTextCannotDriveTheTerminal) {
  struct Case {
    std::string text;
    std::string printed;
  } cases[] = {
      {"猫咪跳舞\t第二列", "猫咪跳舞\t第二列"},
      {"\x1b[2J\x1b[31m红\x1b[0m字", "红字"},
      {"\x1b]0;forged title\a标题", "标题"},
      {"\x1b]8;;http://x.test\x1b\\链接", "链接"},
      {"bell\a back\b\r line\n del\x7f", "bell back line del"},
      {"c1\xC2\x9B"
       "31m",
       "c131m"},
      {"\x1b", ""},
      {"\x1b[", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleOutput::printable(c.text), c.printed) << c.text;
}

}  // namespace
}  // namespace quillary::batch
