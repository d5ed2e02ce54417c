#include "batch_options.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace quillary::batch {

namespace {

constexpr std::pair<std::string_view, BatchJob> kJobs[] = {
    {"collect", BatchJob::Collect},   {"import", BatchJob::Import},     {"screen", BatchJob::Screen},
    {"convert", BatchJob::Convert},   {"generate", BatchJob::Generate}, {"rewrite", BatchJob::Rewrite},
    {"check-credentials", BatchJob::CheckCredentials},
    {"publish", BatchJob::Publish},   {"check-publish", BatchJob::CheckPublish},
};

ParseResult fail(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

const char* jobName(BatchJob job) {
  for (const auto& [name, value] : kJobs) {
    if (value == job) return name.data();
  }
  return "?";
}

std::string batchUsage() {
  return R"(Usage: quillary-batch --run-dir DIR JOB [options]

Runs one of Quillary's jobs without a window, on the run directory's settings
("data/setsoft.ini", written by the window; this program never saves it).

Jobs:
  collect             collect material from the material service into DIR/gif
                      (runs until stopped, or until --items N were stored)
  import              import the pictures of the folder "编辑框_gif本地目录"
  screen              remove library items that contain blocked words
  convert             convert older scrambled text items to plain text
  generate            generate "编辑框_文章数量" articles into DIR/html
  rewrite [FILE]      rewrite the text of FILE (or standard input) by round-trip
                      translation; the result goes to standard output. The text
                      is UTF-8 or GBK/GB18030 (recognised and converted); other
                      input is refused (exit 2). Stopped by a signal, it prints
                      what was rewritten so far
  check-credentials   test the translation app id and key (exit 0 valid, 1 not)
  publish [--dry-run] publish the articles of DIR/html to the target set on the
                      "发布" page (WordPress or SFTP), each once; --dry-run lists
                      what would be published (exit 0 all done, 1 some failed)
  check-publish       test the publishing target (exit 0 works, 1 not); a new
                      SFTP host key is printed, and stored when given back with
                      --set 编辑框_SFTP主机指纹=KEY --set 选择框_接受主机密钥=真

Options:
  --run-dir DIR       the run directory (required)
  --set NAME=VALUE    override one control for this run, by its name; repeatable.
                      Check boxes and radio buttons take 真 or 假, e.g.
                      --set 编辑框_文章数量=3 --set 单选框_生成txt=真
                      Line breaks in a multi-line box's VALUE separate its lines
                      (filter rules, word lists)
  --pace FACTOR       scale every pause (0 = none); the pause before a
                      translation request always keeps the provider's rate limit
  --items N           collect: end after N items were stored
  --help              show this text

Output: every text a job writes into a label or log box is a line on standard
output (on a terminal, progress of generate, screen and import is a bar); a
message box is a line on standard error.

Exit codes: 0 finished (check-credentials: valid), 1 check-credentials or
check-publish: not valid, publish: an article failed or the run could not start,
2 bad arguments or unusable run directory, 130 stopped by SIGINT/SIGTERM.
)";
}

ParseResult parseBatchArguments(const std::vector<std::string>& args) {
  BatchOptions options;
  std::optional<BatchJob> job;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string_view flag) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)flag;
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return {options, {}};
    } else if (arg == "--run-dir") {
      auto v = value(arg);
      if (!v || v->empty()) return fail("--run-dir needs a folder");
      options.runDir = *v;
    } else if (arg == "--set") {
      auto v = value(arg);
      if (!v) return fail("--set needs NAME=VALUE");
      auto eq = v->find('=');
      if (eq == std::string::npos || eq == 0) return fail("--set needs NAME=VALUE, got: " + *v);
      options.overrides.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    } else if (arg == "--pace") {
      auto v = value(arg);
      double pace = -1;
      if (v) {
        auto [ptr, ec] = std::from_chars(v->data(), v->data() + v->size(), pace);
        if (ec != std::errc{} || ptr != v->data() + v->size()) pace = -1;
      }
      if (!(pace >= 0) || !std::isfinite(pace)) return fail("--pace needs a number of 0 or more");
      options.pace = pace;
    } else if (arg == "--items") {
      auto v = value(arg);
      long long n = 0;
      if (v) {
        auto [ptr, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
        if (ec != std::errc{} || ptr != v->data() + v->size()) n = 0;
      }
      if (n <= 0) return fail("--items needs a whole number of 1 or more");
      options.items = n;
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg.starts_with("--")) {
      return fail("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) return fail("no job given");
  for (const auto& [name, value] : kJobs) {
    if (positional[0] == name) job = value;
  }
  if (!job) return fail("unknown job " + positional[0]);
  options.job = *job;
  if (positional.size() > 2 || (positional.size() == 2 && options.job != BatchJob::Rewrite)) {
    return fail("unexpected argument " + positional.back());
  }
  if (positional.size() == 2) options.input = positional[1];
  if (options.items && options.job != BatchJob::Collect) return fail("--items goes with collect");
  if (options.dryRun && options.job != BatchJob::Publish) return fail("--dry-run goes with publish");
  if (options.runDir.empty()) return fail("--run-dir is required");
  return {options, {}};
}

}  // namespace quillary::batch
