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
// Shown once at start-up when a stored translation key cannot be opened.
inline constexpr std::string_view kKeyUnreadableMessage =
    "保存的伪原创密钥无法读取（可能是其他用户保存的，或本机的密钥文件已丢失），请重新输入密钥。"
    "在输入新密钥之前，原来保存的内容不会被覆盖。";

// What a load found besides the values.
struct SettingsLoad {
  // A protected key is stored that this user's key file cannot open; its box is
  // left empty and the stored value is kept by every save until a new key is typed.
  bool keyUnreadable = false;
};

// runDir/data/setsoft.ini, creating the data folder when it is missing.
std::filesystem::path settingsFilePath(const std::filesystem::path& runDir);

class SettingsStore {
 public:
  SettingsStore() : protection_(KeyProtection::forCurrentUser()) {}
  explicit SettingsStore(KeyProtection protection) : protection_(std::move(protection)) {}

  // Writes edit boxes, then radio buttons, then check boxes. skip: control names
  // separated by "|" that are not written. The key is stored protected: an unchanged
  // key keeps its stored bytes, and a stored key that cannot be opened is kept while
  // the box is empty. Fails when the file could not be written, or the key could not
  // be protected (its earlier stored value is then kept and nothing is written).
  Status save(Form& form, const std::filesystem::path& file, std::string_view skip = {}) const;
  // Restores edit boxes, then radio buttons, then check boxes; an empty or missing
  // value leaves the control as it is. Afterwards the key box is masked exactly when
  // "选择框_密钥隐藏" is checked.
  SettingsLoad load(Form& form, const std::filesystem::path& file) const;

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
