#pragma once
// The command line of quillary-batch, parsed without side effects so it can be tested.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillary::batch {

enum class BatchJob {
  Collect,
  Import,
  Screen,
  Convert,
  Generate,
  Rewrite,
  CheckCredentials,
  Dedupe,
  Publish,
  CheckPublish,
  SetService
};

struct BatchOptions {
  std::filesystem::path runDir;
  BatchJob job = BatchJob::Generate;
  std::vector<std::pair<std::string, std::string>> overrides;  // --set NAME=VALUE, in order
  std::vector<std::pair<std::string, std::string>> services;   // set-service: --service KEY=VALUE
  double pace = 1.0;                           // scales every pause but the translation rate limit
  std::optional<long long> items;              // collect: end after this many stored items
  std::optional<std::filesystem::path> input;  // rewrite: text file; standard input when absent
  bool help = false;
  bool dryRun = false;  // publish: list what would be published
};

struct ParseResult {
  std::optional<BatchOptions> options;  // empty on error
  std::string error;                    // what was wrong, for standard error
};

ParseResult parseBatchArguments(const std::vector<std::string>& args);
std::string batchUsage();
const char* jobName(BatchJob job);

}  // namespace quillary::batch
