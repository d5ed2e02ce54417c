#pragma once
// The settings file "data/setsoft.ini": every edit box, radio button and check box
// of the window by its name, in the sections "编辑框", "单选框" and "选择框" (GBK,
// profile syntax). Other sections of the file ("服务") are left as they are.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/form.hpp"
#include "platform/key_protection.hpp"

namespace quillary {

inline constexpr std::string_view kEditSection = "编辑框";
inline constexpr std::string_view kRadioSection = "单选框";
inline constexpr std::string_view kCheckSection = "选择框";
inline constexpr std::string_view kTrueWord = "真";
inline constexpr std::string_view kFalseWord = "假";

// runDir/data/setsoft.ini, creating the data folder when it is missing.
std::filesystem::path settingsFilePath(const std::filesystem::path& runDir);

class SettingsStore {
 public:
  SettingsStore() : protection_(KeyProtection::forCurrentUser()) {}
  explicit SettingsStore(KeyProtection protection) : protection_(std::move(protection)) {}

  // Writes edit boxes, then radio buttons, then check boxes. skip: control names
  // separated by "|" that are not written. False when the file could not be written,
  // or the key could not be protected (its earlier stored value is then kept).
  bool save(Form& form, const std::filesystem::path& file, std::string_view skip = {}) const;
  // Restores edit boxes, then radio buttons, then check boxes; an empty or missing
  // value leaves the control as it is. Afterwards the key box is masked exactly when
  // "选择框_密钥隐藏" is checked.
  void load(Form& form, const std::filesystem::path& file) const;

  // Line breaks and double quotes, which the profile syntax cannot hold.
  static std::string encodeEditText(std::string_view text);
  static std::string decodeEditText(std::string_view value);

  const KeyProtection& protection() const { return protection_; }

  // A translation key someone wrote in the clear is written back protected; the rest of
  // the file stays as it is. False when it was there in the clear and could not be.
  bool protectPlainKey(const std::filesystem::path& file) const;

 private:
  KeyProtection protection_;
};

}  // namespace quillary
