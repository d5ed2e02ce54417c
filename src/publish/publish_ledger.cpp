/*
 * Holds the publish ledger in memory and on disk as JSON with an "articles" array and a "media"
 * array. load builds it from the file, find, findMedia and lastScheduled read it, and put,
 * putMedia and forget change only memory until save writes it all back. Articles are keyed by
 * target and file name, pictures by target and content hash. put and putMedia replace an existing
 * key in place, so each key appears at most once through them.
 */
#include "publish/publish_ledger.hpp"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "support/file_util.hpp"

namespace quillary {

namespace {

using nlohmann::json;

std::string field(const json& j, const char* name) {
  const auto it = j.find(name);
  // A missing or non-string field reads as "", so incomplete records still load.
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::filesystem::path PublishLedger::defaultPath(const std::filesystem::path& runDir) {
  return runDir / "data" / "publish-ledger.json";
}

std::optional<PublishLedger> PublishLedger::load(const std::filesystem::path& file,
                                                 std::string& reason) {
  PublishLedger ledger;
  ledger.file_ = file;
  std::error_code ec;
  // A failed existence check also counts as missing and gives an empty ledger.
  if (!std::filesystem::exists(file, ec)) return ledger;
  const std::string bytes = readFileBytes(file);
  // With no callback and exceptions disabled, bad JSON yields a discarded value instead of
  // throwing.
  const json root = json::parse(bytes, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    reason = "发布记录 data/publish-ledger.json 已损坏，无法读取（文件保持原样）";
    return std::nullopt;
  }
  // A missing or non-array section is treated as empty.
  if (const auto it = root.find("articles"); it != root.end() && it->is_array()) {
    for (const json& a : *it) {
      // An element that is not an object has no fields to find, so it yields a record of empty
      // strings.
      ledger.records_.push_back({field(a, "target"), field(a, "file"), field(a, "hash"),
                                 field(a, "remoteId"), field(a, "address"), field(a, "time"),
                                 field(a, "scheduledFor")});
    }
  }
  if (const auto it = root.find("media"); it != root.end() && it->is_array()) {
    for (const json& m : *it) {
      ledger.media_.push_back(
          {field(m, "target"), field(m, "hash"), field(m, "remoteId"), field(m, "address")});
    }
  }
  return ledger;
}

const PublishRecord* PublishLedger::find(std::string_view target, std::string_view file) const {
  for (const PublishRecord& r : records_) {
    if (r.target == target && r.file == file) return &r;
  }
  return nullptr;
}

const MediaRecord* PublishLedger::findMedia(std::string_view target, std::string_view hash) const {
  for (const MediaRecord& m : media_) {
    if (m.target == target && m.hash == hash) return &m;
  }
  return nullptr;
}

std::string PublishLedger::lastScheduled(std::string_view target) const {
  std::string last;
  for (const PublishRecord& r : records_) {
    // Compares as strings. The empty start value means a target with no scheduled records gives
    // "".
    if (r.target == target && r.scheduledFor > last) last = r.scheduledFor;
  }
  return last;
}

void PublishLedger::put(PublishRecord record) {
  for (PublishRecord& r : records_) {
    // A record with the same target and file replaces the old one, so publishing an article again
    // still leaves one entry.
    if (r.target == record.target && r.file == record.file) {
      r = std::move(record);
      return;
    }
  }
  records_.push_back(std::move(record));
}

void PublishLedger::putMedia(MediaRecord record) {
  for (MediaRecord& m : media_) {
    if (m.target == record.target && m.hash == record.hash) {
      m = std::move(record);
      return;
    }
  }
  media_.push_back(std::move(record));
}

void PublishLedger::forget(std::string_view target, std::string_view file) {
  // Removes every matching record.
  std::erase_if(records_,
                [&](const PublishRecord& r) { return r.target == target && r.file == file; });
}

Status PublishLedger::save() const {
  json articles = json::array();
  for (const PublishRecord& r : records_) {
    articles.push_back({{"target", r.target},
                        {"file", r.file},
                        {"hash", r.hash},
                        {"remoteId", r.remoteId},
                        {"address", r.address},
                        {"time", r.time},
                        {"scheduledFor", r.scheduledFor}});
  }
  json media = json::array();
  for (const MediaRecord& m : media_) {
    media.push_back(
        {{"target", m.target}, {"hash", m.hash}, {"remoteId", m.remoteId}, {"address", m.address}});
  }
  const json root = {{"articles", articles}, {"media", media}};
  // Creates the data folder when needed, and returns its failure status unchanged.
  if (Status made = createFolderPath(file_.parent_path()); !made) return made;
  // Indents with one space. ensure_ascii false keeps non-ASCII text as UTF-8 instead of escapes,
  // and the replace handler substitutes invalid UTF-8 instead of throwing.
  return atomicWrite(file_, root.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
}

std::string localTimeNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // localtime_r fills the caller's struct instead of shared static storage.
  localtime_r(&now, &local);
  char buffer[32];
  // The 19-character result plus its terminator fits in 32 bytes.
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

}  // namespace quillary
