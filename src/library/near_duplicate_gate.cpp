/*
 * Sits in front of each store step of a job. rejectsText and rejectsPicture read the current
 * threshold from the form and look the new item up in the index. They either report a near-copy or
 * keep the item's fingerprint as pending_, and the caller's next stored(path) files that
 * fingerprint under the written file. The index is created and synced only on the first enabled
 * check, then saved every 50 stored items and once more on destruction unless a stop was
 * requested.
 */
#include "library/near_duplicate_gate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "library/material_library.hpp"
#include "library/picture_fingerprint.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

constexpr int kSaveEvery = 50;  // stored items between two saves of the index

// Leading blanks are skipped and any text after the number is ignored, so "0.8 " and "0.8x" both
// give 0.8. Empty or non-numeric text, infinity, NaN, zero and negatives all give 0, which turns
// the check off.
double readNumber(Form& form, ControlId id) {
  const std::string text = form.text(id);
  std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return 0;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data() + from, text.data() + text.size(), value);
  (void)end;
  return ec == std::errc{} && std::isfinite(value) && value > 0 ? value : 0;
}

bool itemExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

NearDuplicateSettings readNearDuplicateSettings(Form& form) {
  NearDuplicateSettings s;
  s.jokeSimilarity = readNumber(form, ctl::JokeSimilarity);
  // Fractions are floored and values are capped at 64, the most bits two 64-bit hashes can differ
  // in: 6.9 gives 6, and 100 gives 64.
  s.pictureDistance =
      static_cast<int>(std::min(64.0, std::floor(readNumber(form, ctl::PictureDistance))));
  return s;
}

NearDuplicateGate::NearDuplicateGate(JobContext& ctx, std::filesystem::path folder, ControlId label)
    : ctx_(ctx), folder_(std::move(folder)), label_(label) {}

NearDuplicateGate::~NearDuplicateGate() {
  // After a stop nothing more is written; the next sync finds what was stored.
  if (index_ && unsaved_ > 0 && !ctx_.stopRequested())
    index_->save().ignoreFailure();  // a cache: rebuilt when missing
}

NearDuplicateIndex& NearDuplicateGate::index() {
  if (!index_) {
    const auto indexFile = NearDuplicateIndex::indexFileFor(ctx_.runDir(), folder_);
    // The index is saved beside the ledgers; a run killed while saving it left a temporary.
    removeStaleTemporaries(indexFile.parent_path());
    index_ = std::make_unique<NearDuplicateIndex>(folder_, indexFile);
    if (index_->sync([this] { ctx_.checkStop(); }))
      index_->save().ignoreFailure();  // a cache: rebuilt when missing
  }
  return *index_;
}

bool NearDuplicateGate::rejectsText(std::string_view utf8Text, std::string_view shown) {
  // Cleared first so that a rejected or disabled check leaves nothing for stored() to record.
  pending_.reset();
  const double threshold = readNearDuplicateSettings(ctx_.form()).jokeSimilarity;
  if (threshold <= 0) return false;
  Fingerprint fp = textFingerprint(toGbk(utf8Text));
  if (fp.comparable) {
    bool found = false;
    // A match counts only while its file still exists, so items deleted since the last sync cause
    // no rejection. Once found is true, no more existence tests are made.
    index().forEachTextMatch(fp.signature, threshold, [&](std::size_t i, double) {
      found = found || itemExists(folder_ / pathFromUtf8(index().items()[i].name));
    });
    if (found) return reject(shown);
  }
  // Kept even when the text is not comparable, so stored() still records the item and its usage
  // key.
  pending_ = std::move(fp);
  return false;
}

bool NearDuplicateGate::rejectsPicture(std::string_view pictureBytes, std::string_view caption,
                                       std::string_view shown) {
  pending_.reset();
  const int distance = readNearDuplicateSettings(ctx_.form()).pictureDistance;
  if (distance <= 0) return false;
  const auto hash = pictureHash(pictureBytes);
  if (hash) {
    bool found = false;
    index().forEachPictureMatch(*hash, distance, [&](std::size_t i, int) {
      found = found || itemExists(folder_ / pathFromUtf8(index().items()[i].name));
    });
    if (found) return reject(shown);
  }
  Fingerprint fp;
  fp.kind = ItemKind::Picture;
  fp.usageKey = itemKey(toGbk(caption));
  fp.comparable = hash.has_value();
  fp.hash = hash.value_or(0);
  pending_ = std::move(fp);
  return false;
}

void NearDuplicateGate::stored(const std::filesystem::path& path) {
  if (!pending_ || !index_) return;  // checks were off: the next sync adds it
  // Saves after 50 additions. A failed save leaves unsaved_ as it is, so the next stored item
  // tries again.
  if (index_->addFile(path, std::move(*pending_)) && ++unsaved_ >= kSaveEvery) {
    if (index_->save()) unsaved_ = 0;
  }
  pending_.reset();
}

bool NearDuplicateGate::reject(std::string_view shown) {
  const std::string line = "近似重复，跳过：" + std::string(shown);
  ctx_.form().setText(label_, line);
  ctx_.appendLog(line);
  return true;
}

}  // namespace quillary
