// One batch run on a real run directory: overrides and the rewrite job's input,
// against the translation fake on loopback.
#include "batch_runner.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/service_settings_file.hpp"
#include "app/startup.hpp"
#include "common/temp_dir.hpp"
#include "support/file_util.hpp"
#include "support/profile_file.hpp"
#include "support/text_codec.hpp"
#include "translation_fake.hpp"

namespace quillary::batch {
namespace {

// Bare LF breaks in multi-line boxes become CRLF, and breaks that are already CRLF are not
// doubled: in the second case only the trailing "\n" changes. A value without breaks is stored as
// it is.
TEST(BatchRunner, SetTurnsLineBreaksOfMultiLineBoxesIntoCrLf) {
  struct Case {
    ControlId control;
    std::string value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {ctl::BlockWords, "微信\nQQ", "微信\r\nQQ"},
      {ctl::GenerateFilter, "规则一\r\n规则二\n", "规则一\r\n规则二\r\n"},
      {ctl::ArticleCount, "3", "3"},
  };
  for (const Case& c : cases) {
    MemoryForm form;
    BatchOptions options;
    // A fresh form and a single override per case keep one case's value from reaching the next.
    options.overrides.emplace_back(std::string(c.control), c.value);
    ASSERT_TRUE(applyOverrides(form, options));
    EXPECT_EQ(form.text(c.control), c.text) << c.control;
  }
}

// set-service writes section "服务" through the program's own writer: the other
// sections stay, the credential is stored protected, and a bad key or address
// changes nothing.
TEST(BatchRunner, SetServiceWritesTheServicesSectionOnly) {
  testing::TempDir dir;
  const auto settings = settingsFilePath(dir.path());
  // A key in another section is written first, so the test can show that set-service leaves it
  // alone.
  ASSERT_TRUE(writeProfileString(settings, "编辑框", "编辑框_文章数量", "7"));
  auto run = [&](std::vector<std::pair<std::string, std::string>> services) {
    BatchOptions options;
    options.runDir = dir.path();
    options.job = BatchJob::SetService;
    options.services = std::move(services);
    // Runs with default streams and an empty third argument; only the settings file is inspected
    // afterwards.
    return runBatch(options, {}, {});
  };
  ASSERT_EQ(run({{"collectEndpoint", "http://127.0.0.1:9"}, {"accessCredential", "km-secret"}}),
            kExitOk);
  const ServiceSettings stored = loadServiceSettings(settings);
  EXPECT_EQ(stored.collectEndpoint, "http://127.0.0.1:9");
  EXPECT_EQ(stored.accessCredential, "km-secret");
  // Keys that were not given keep the value of a default-constructed ServiceSettings.
  EXPECT_EQ(stored.linkEndpoint, ServiceSettings{}.linkEndpoint);
  EXPECT_EQ(readProfileString(settings, "编辑框", "编辑框_文章数量"), "7");
  // The raw file bytes must not contain the credential verbatim, which is how protected storage is
  // checked.
  EXPECT_EQ(readFileBytes(settings).find("km-secret"), std::string::npos);

  // Snapshot of the file. Both refused runs (a non-http address and an unknown key) return
  // kExitUsage and must leave it byte-for-byte identical.
  const std::string before = readFileBytes(settings);
  EXPECT_EQ(run({{"collectEndpoint", "file:///etc"}}), kExitUsage);
  EXPECT_EQ(run({{"nosuchKey", "x"}}), kExitUsage);
  EXPECT_EQ(readFileBytes(settings), before);
}

// Starts the translation fake, registers one account and writes the fake's address as
// translateEndpoint in the settings file, so rewrite runs only talk to loopback.
struct RewriteRun : ::testing::Test {
  static constexpr const char* kAppId = "20240101000000001";
  static constexpr const char* kKey = "Secret_Key_0123";
  testing::TempDir dir;
  fake::TranslationFake translator;

  RewriteRun() {
    EXPECT_TRUE(translator.start());
    translator.addAccount(kAppId, kKey);
    EXPECT_TRUE(writeProfileString(settingsFilePath(dir.path()), kServiceSection,
                                   "translateEndpoint", translator.baseUrl()));
  }

  // Exit code and standard output of `rewrite` on `input`.
  std::pair<int, std::string> rewrite(const std::string& input) {
    BatchOptions options;
    options.runDir = dir.path();
    options.job = BatchJob::Rewrite;
    options.pace = 0;
    // The account and the advanced translation mode come in as form overrides, the same way --set
    // supplies them.
    options.overrides = {
        {"编辑框_appid", kAppId}, {"编辑框_密钥", kKey}, {"单选框_翻译高级版", "真"}};
    std::istringstream in(input);
    BatchStreams streams;
    streams.in = &in;
    // Output goes to an unnamed temporary FILE, so it can be rewound and read back after runBatch
    // returns; it is closed before returning.
    streams.out = std::tmpfile();
    const int code = runBatch(options, streams, nullptr);
    std::rewind(streams.out);
    std::string out;
    for (int ch; (ch = std::fgetc(streams.out)) != EOF;) out += static_cast<char>(ch);
    std::fclose(streams.out);
    return {code, out};
  }
};

TEST_F(RewriteRun, InputIsUtf8OrGbkAndAnythingElseIsRefused) {
  // The expected output is this text with the fake's language tags prepended.
  const std::string ten = "一二三四五六七八九十";  // long enough to be rewritten with its "a"
  struct Case {
    const char* what;
    std::string input;
    int code;
    std::string out;
  };
  // GBK input must give the same UTF-8 output as UTF-8 input. Input that is valid as neither is
  // refused with kExitUsage before any request is sent, which the request count below checks.
  const std::vector<Case> cases = {
      {"UTF-8", ten + "a\n", 0, "[zh][en]" + ten + "a\n"},
      {"GBK", toGbk(ten + "a\n"), 0, "[zh][en]" + ten + "a\n"},
      {"neither", toGbk(ten) + "\xFF\n", kExitUsage, ""},
  };
  for (const Case& c : cases) {
    translator.clearRequests();
    const auto [code, out] = rewrite(c.input);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
    // Whatever the input encoding, each text sent to the translator must be UTF-8.
    for (const auto& request : translator.requests()) EXPECT_TRUE(isValidUtf8(request.q)) << c.what;
    if (c.code != 0) {
      EXPECT_EQ(translator.requestCount(), 0u) << c.what;
    }
  }
}

// A run killed while probing the run directory leaves its temporary there; the next
// run, whatever its job, removes it.
TEST_F(RewriteRun, TheProbeOfAKilledRunIsRemovedByTheNextRun) {
  // A child that exits at once and is then reaped leaves a process id that names no running
  // process, so a probe file carrying it looks orphaned.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);  // its process id now names no process
  // The file is named like a probe temporary that belongs to that dead process id.
  const auto left = dir / (".~quillary-" + std::to_string(child) + "-00000000000000010000.part");
  ASSERT_TRUE(atomicWrite(left, ""));
  // Backdated by an hour, so the leftover is old as well as orphaned when the next run starts.
  std::filesystem::last_write_time(
      left, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // A rewrite run, which has nothing to do with this file, must still remove it.
  EXPECT_EQ(rewrite("一二三四五六七八九十a\n").first, 0);
  EXPECT_FALSE(std::filesystem::exists(left));
}

}  // namespace
}  // namespace quillary::batch
