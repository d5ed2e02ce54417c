/*
 * Saves and restores the window's edit boxes, radio buttons and check boxes in a profile file,
 * driven by controlTable(). Both save and load pass over the table three times, once per kind in
 * kSavedKinds order, so every edit box is handled before any radio button or check box. Edit text
 * is encoded so line breaks and double quotes never reach the value, and the secret key and any
 * control marked secret go through KeyProtection. settingsFilePath fixes where the file sits under
 * the run directory.
 */
#include "app/settings_store.hpp"

#include <optional>

#include "support/file_util.hpp"
#include "support/profile_file.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

constexpr std::string_view kLineBreakMark = "><br><";
constexpr std::string_view kQuoteMark = "#引号";

bool inSkipList(std::string_view skip, std::string_view name) {
  std::size_t pos = 0;
  // Uses <= so the segment after the last bar is checked too. For skip "A|B" it compares "A", then
  // "B", then stops at pos 4; an empty skip matches only an empty name.
  while (pos <= skip.size()) {
    std::size_t bar = skip.find('|', pos);
    if (bar == std::string_view::npos) bar = skip.size();
    if (skip.substr(pos, bar - pos) == name) return true;
    pos = bar + 1;
  }
  return false;
}

std::string_view sectionOf(const ControlSpec& spec) {
  // An explicit section wins; otherwise the kind decides, and any other kind gets an empty
  // section.
  if (!spec.section.empty()) return spec.section;
  switch (spec.kind) {
    case ControlKind::EditBox:
      return kEditSection;
    case ControlKind::RadioButton:
      return kRadioSection;
    case ControlKind::CheckBox:
      return kCheckSection;
    default:
      return {};
  }
}

bool storedProtected(const ControlSpec& spec) { return spec.name == ctl::SecretKey || spec.secret; }

constexpr ControlKind kSavedKinds[] = {ControlKind::EditBox, ControlKind::RadioButton,
                                       ControlKind::CheckBox};

}  // namespace

std::filesystem::path settingsFilePath(const std::filesystem::path& runDir) {
  createFolderPath(runDir / "data").ignoreFailure();  // the save into it reports a failure
  return runDir / "data" / "setsoft.ini";
}

std::string SettingsStore::encodeEditText(std::string_view text) {
  // Line breaks are first made CR LF, then each CR LF becomes the line-break mark, then each quote
  // the quote mark; "a\n\"b\"" becomes a, the line-break mark, the quote mark, b, the quote mark.
  return replaceAllExact(replaceAllExact(withCrLfLineBreaks(text), "\r\n", kLineBreakMark), "\"",
                         kQuoteMark);
}

std::string SettingsStore::decodeEditText(std::string_view value) {
  // Undoes the two replacements, marks first, so the stored value turns back into CR LF text with
  // quotes.
  return replaceAllExact(replaceAllExact(value, kLineBreakMark, "\r\n"), kQuoteMark, "\"");
}

Status SettingsStore::save(Form& form, const std::filesystem::path& file,
                           std::string_view skip) const {
  // Start from the file as it is, so other sections and unknown keys stay.
  ProfileFile profile = ProfileFile::load(file);
  for (ControlKind kind : kSavedKinds) {
    for (const ControlSpec& spec : controlTable()) {
      // A skipped control keeps whatever value the loaded file already had for it.
      if (spec.kind != kind || inSkipList(skip, spec.name)) continue;
      const std::string_view section = sectionOf(spec);
      if (kind == ControlKind::EditBox) {
        std::string value = encodeEditText(form.text(spec.name));
        if (storedProtected(spec)) {
          // Never in the clear. When it cannot be protected nothing is written: the
          // user learns it now rather than at the next start.
          Result<std::string> sealed =
              protection_.protectForStore(profile.get(section, spec.name), value);
          // Returning here skips the save, so the file on disk stays unchanged.
          if (!sealed) return sealed.status();
          value = std::move(sealed).value();
        }
        profile.set(section, spec.name, value);
      } else {
        // Radio buttons and check boxes are stored as kTrueWord or kFalseWord.
        profile.set(section, spec.name, form.checked(spec.name) ? kTrueWord : kFalseWord);
      }
    }
  }
  return profile.save(file);
}

bool SettingsStore::protectPlainKey(const std::filesystem::path& file) const {
  ProfileFile profile = ProfileFile::load(file);
  const std::string stored = profile.get(kEditSection, ctl::SecretKey);
  // Nothing to do counts as success.
  if (stored.empty() || KeyProtection::isProtected(stored)) return true;
  std::optional<std::string> sealed = protection_.protect(stored);
  // False when protect fails (file untouched) or when the save fails.
  if (!sealed) return false;
  profile.set(kEditSection, ctl::SecretKey, *sealed);
  return profile.save(file).ok();
}

SettingsLoad SettingsStore::load(Form& form, const std::filesystem::path& file) const {
  SettingsLoad result;
  const ProfileFile profile = ProfileFile::load(file);
  for (ControlKind kind : kSavedKinds) {
    for (const ControlSpec& spec : controlTable()) {
      if (spec.kind != kind) continue;
      const std::string_view section = sectionOf(spec);
      std::string value = profile.get(section, spec.name);
      // An empty or missing value leaves the form's current value in place.
      if (value.empty()) continue;
      if (kind == ControlKind::EditBox) {
        // Only values that look protected go through unprotect; a clear value in a secret box is
        // loaded as it is.
        if (storedProtected(spec) && KeyProtection::isProtected(value)) {
          // Another user's or a lost key opens nothing: the box is emptied (no
          // default stands in for it), and an empty box keeps the stored value.
          std::optional<std::string> opened = protection_.unprotect(value);
          if (!opened) {
            result.keyUnreadable = true;
            form.setText(spec.name, "");
            continue;
          }
          value = std::move(*opened);
          if (value.empty()) continue;
        }
        form.setText(spec.name, decodeEditText(value));
      } else {
        // Any stored text other than kFalseWord counts as checked.
        form.setChecked(spec.name, value != kFalseWord);
      }
    }
  }
  // Runs after the loop, once HideKey has been loaded, so masking follows the restored check box.
  form.setMasked(ctl::SecretKey, form.checked(ctl::HideKey));
  return result;
}

}  // namespace quillary
