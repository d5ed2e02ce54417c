/*
 * Turns the words of the quillary-batch command line into a BatchOptions value or an error
 * message, touching no file or stream. parseBatchArguments reads the words once, left to right.
 * "--help" ends the parse at once. A flag in kValueFlags takes the next word as its value and
 * applyValueFlag checks it. "--dry-run" sets a flag, any other "--" word is refused, and every
 * remaining word is kept as positional. After the loop, applyJob takes the job from the first
 * positional word, and checkCombination refuses options that belong to another job and a missing
 * run directory. kJobs is the single name table used both to parse a job word and to name a job in
 * jobName.
 */
#include "batch_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quillary::batch {

namespace {

// Both lookups scan this table in order. Each of the eleven BatchJob values appears here exactly
// once, so jobName finds one name for each job. A job that is not listed here could neither be
// parsed nor named.
constexpr std::pair<std::string_view, BatchJob> kJobs[] = {
    {"collect", BatchJob::Collect},
    {"import", BatchJob::Import},
    {"screen", BatchJob::Screen},
    {"convert", BatchJob::Convert},
    {"generate", BatchJob::Generate},
    {"rewrite", BatchJob::Rewrite},
    {"check-credentials", BatchJob::CheckCredentials},
    {"dedupe", BatchJob::Dedupe},
    {"publish", BatchJob::Publish},
    {"check-publish", BatchJob::CheckPublish},
    {"set-service", BatchJob::SetService},
};

// The failure form of ParseResult: no options, only the message for standard error.
ParseResult fail(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

// name.data() points into a string literal, so the result is zero-terminated and lives for the
// whole program. A value not found in the table gives "?".
const char* jobName(BatchJob job) {
  for (const auto& [name, value] : kJobs) {
    if (value == job) return name.data();
  }
  return "?";
}

// The raw string literal keeps the UTF-8 control names and the line breaks exactly as written. The
// exit codes it lists are the ones batch_runner returns.
std::string batchUsage() {
  return R"(Usage: quillary-batch --run-dir DIR JOB [options]

Runs one of Quillary's jobs without a window, on the run directory's settings
("data/setsoft.ini", written by the window; this program saves only the
services section, with set-service).

Jobs:
  collect             collect material from the material service into DIR/gif
                      (runs until stopped, or until --items N were stored)
  import              import the pictures of the folder "编辑框_gif本地目录"
  screen              remove library items that contain blocked words
  dedupe              remove near-duplicate jokes and pictures from the folder
                      "编辑框_段子目录", keeping the least used of each group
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
  set-service         write where the remote services are (section "服务" of
                      the settings file; the only thing this program saves):
                      --service KEY=VALUE, repeatable, KEY one of
                      collectEndpoint, collectToken, linkEndpoint,
                      accessCredential (stored protected), translateEndpoint,
                      developerPage; keys not given keep their values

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
  --service KEY=VALUE set-service: one service setting; repeatable
  --help              show this text

Output: every text a job writes into a label or log box is a line on standard
output (on a terminal, progress of generate, screen and import is a bar); a
message box is a line on standard error.

Exit codes: 0 finished (check-credentials: valid), 1 check-credentials or
check-publish: not valid, publish: an article failed or the run could not start,
set-service: the settings file could not be written,
2 bad arguments or unusable run directory, 130 stopped by SIGINT/SIGTERM.
)";
}

namespace {

// A value given whole as a number of type T, or nullopt.
template <typename T>
std::optional<T> wholeNumber(const std::optional<std::string>& text) {
  // A missing value gives nullopt. from_chars also rejects an empty text, a leading "+" and
  // leading spaces, and a number too large for T fails with an error code.
  if (!text) return std::nullopt;
  T number{};
  const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
  // A text read only partly is refused: "3x" leaves ptr before the end and gives nullopt.
  if (ec != std::errc{} || ptr != text->data() + text->size()) return std::nullopt;
  return number;
}

// "NAME=VALUE" split at its first "=", the name not empty.
std::optional<std::pair<std::string, std::string>> assignment(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Only the first "=" splits, so "a=b=c" gives name "a" and value "b=c". An empty value ("a=") is
  // allowed; an empty name ("=x") is refused.
  const auto eq = text->find('=');
  if (eq == std::string::npos || eq == 0) return std::nullopt;
  return std::pair{text->substr(0, eq), text->substr(eq + 1)};
}

// Applies one flag that takes a value; what was wrong, or empty.
std::string applyValueFlag(std::string_view flag, const std::optional<std::string>& value,
                           BatchOptions& options) {
  // value is nullopt when the flag was the last word. Every branch returns at its first problem
  // and changes options only when the value is good.
  if (flag == "--run-dir") {
    if (!value || value->empty()) return "--run-dir needs a folder";
    options.runDir = *value;
  } else if (flag == "--set") {
    const auto pair = assignment(value);
    // The message quotes the word that was given, when there was one.
    if (!pair) return value ? "--set needs NAME=VALUE, got: " + *value : "--set needs NAME=VALUE";
    options.overrides.push_back(*pair);
  } else if (flag == "--service") {
    const auto pair = assignment(value);
    if (!pair)
      return value ? "--service needs KEY=VALUE, got: " + *value : "--service needs KEY=VALUE";
    options.services.push_back(*pair);
  } else if (flag == "--pace") {
    const auto pace = wholeNumber<double>(value);
    // !(*pace >= 0) is also true for NaN, and from_chars accepts "nan" and "inf", so isfinite is
    // needed to refuse "--pace inf". "--pace 0" is accepted.
    if (!pace || !(*pace >= 0) || !std::isfinite(*pace))
      return "--pace needs a number of 0 or more";
    options.pace = *pace;
  } else {  // --items
    const auto n = wholeNumber<long long>(value);
    // "-5" and "0" parse but are refused here; "2.5" fails the whole-text test in wholeNumber.
    if (!n || *n <= 0) return "--items needs a whole number of 1 or more";
    options.items = *n;
  }
  return {};
}

// The job and its one argument, from the words that are not flags.
std::string applyJob(const std::vector<std::string>& positional, BatchOptions& options) {
  // Positional words are the ones that do not start with "--". The first must match a kJobs name
  // exactly, case included.
  if (positional.empty()) return "no job given";
  const auto* known = std::find_if(std::begin(kJobs), std::end(kJobs),
                                   [&](const auto& entry) { return positional[0] == entry.first; });
  if (known == std::end(kJobs)) return "unknown job " + positional[0];
  options.job = known->second;
  // Only rewrite takes a second word, its input file. "collect x" is refused and names x; with
  // three or more words the last one is named.
  if (positional.size() > 2 || (positional.size() == 2 && options.job != BatchJob::Rewrite)) {
    return "unexpected argument " + positional.back();
  }
  if (positional.size() == 2) options.input = positional[1];
  return {};
}

// Options that belong to one job only.
std::string checkCombination(const BatchOptions& options) {
  // These checks run after the whole line is read, so the order of flags does not matter. The
  // job-specific checks come first, so "generate --items 3" with no --run-dir reports the --items
  // problem before the missing directory.
  if (options.items && options.job != BatchJob::Collect) return "--items goes with collect";
  if (options.dryRun && options.job != BatchJob::Publish) return "--dry-run goes with publish";
  if (!options.services.empty() && options.job != BatchJob::SetService)
    return "--service goes with set-service";
  if (options.job == BatchJob::SetService && options.services.empty())
    return "set-service needs --service KEY=VALUE";
  if (options.runDir.empty()) return "--run-dir is required";
  return {};
}

// A flag in this list always takes the next word as its value, even a word starting with "--":
// "--set --help" fails as a bad --set, not as a help request.
constexpr std::string_view kValueFlags[] = {"--run-dir", "--set", "--service", "--pace", "--items"};

}  // namespace

ParseResult parseBatchArguments(const std::vector<std::string>& args) {
  BatchOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help returns before the later words are looked at, so "--help --bogus" succeeds but "--bogus
    // --help" fails at "--bogus".
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return {options, {}};
    }
    if (std::find(std::begin(kValueFlags), std::end(kValueFlags), arg) != std::end(kValueFlags)) {
      const std::optional<std::string> value =
          i + 1 < args.size() ? std::optional(args[++i]) : std::nullopt;
      if (std::string error = applyValueFlag(arg, value, options); !error.empty())
        return fail(std::move(error));
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg.starts_with("--")) {
      return fail("unknown option " + arg);
    } else {
      // Single-dash words other than "-h" land here too, and then fail as an unknown job or an
      // unexpected argument.
      positional.push_back(arg);
    }
  }
  // The job is worked out only after all the flags are read, so flags may come before or after the
  // job word.
  if (std::string error = applyJob(positional, options); !error.empty())
    return fail(std::move(error));
  if (std::string error = checkCombination(options); !error.empty()) return fail(std::move(error));
  return {options, {}};
}

}  // namespace quillary::batch
