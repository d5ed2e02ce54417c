#pragma once
// What collection and import ask before they store an item: is it a near-copy of
// one the library already holds? The library's index is brought up to date on the
// first question (not at all while both checks are off), then kept current with
// the items the job stores. A near-copy is told on the job's label and in the
// general log as "近似重复，跳过：" + the item.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/job_context.hpp"
#include "library/near_duplicate_index.hpp"

namespace quillary {

// The two thresholds as the user set them; 0 (or what is not a number) is off.
struct NearDuplicateSettings {
  double jokeSimilarity = 0;  // estimated Jaccard similarity from which jokes are copies
  int pictureDistance = 0;    // Hamming distance up to which pictures are copies
};
NearDuplicateSettings readNearDuplicateSettings(Form& form);

class NearDuplicateGate {
 public:
  // label: where the job shows its progress.
  NearDuplicateGate(JobContext& ctx, std::filesystem::path folder, ControlId label);
  ~NearDuplicateGate();
  NearDuplicateGate(const NearDuplicateGate&) = delete;
  NearDuplicateGate& operator=(const NearDuplicateGate&) = delete;

  // True (and told) when the joke text (UTF-8) nearly copies a library item.
  bool rejectsText(std::string_view utf8Text, std::string_view shown);
  // The same for a picture's bytes (without trailer) that is stored with caption.
  bool rejectsPicture(std::string_view pictureBytes, std::string_view caption,
                      std::string_view shown);
  // The item the last question was about has been stored at path.
  void stored(const std::filesystem::path& path);

 private:
  NearDuplicateIndex& index();
  bool reject(std::string_view shown);

  JobContext& ctx_;
  std::filesystem::path folder_;
  ControlId label_;
  std::unique_ptr<NearDuplicateIndex> index_;
  std::optional<Fingerprint> pending_;
  int unsaved_ = 0;
};

}  // namespace quillary
