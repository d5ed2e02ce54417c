#pragma once
// INI ("profile") files in GBK with the Windows profile behaviour that the settings
// file and the usage ledgers rely on: section and key names matched without regard
// to ASCII case; values trimmed of surrounding blanks and one pair of enclosing
// quotes; a value read back is cut at 10,239 bytes; an existing key is updated in
// place, a new key appended to its section, a new section to the file; everything
// else is kept byte for byte; CR LF line ends; every write is atomic.
// Names and values in the interface are UTF-8.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace quillary {

class ProfileFile {
 public:
  // Reads the whole file; a missing or unreadable file gives an empty profile.
  static ProfileFile load(const std::filesystem::path& path);

  // Empty when the section or key is missing.
  std::string get(std::string_view section, std::string_view key) const;
  std::optional<std::string> find(std::string_view section, std::string_view key) const;
  void set(std::string_view section, std::string_view key, std::string_view value);
  // Key names of a section, in file order.
  std::vector<std::string> keys(std::string_view section) const;
  // Key and value pairs of a section, in file order, in one pass (a whole ledger).
  std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;
  // Writes the file atomically; on a failure the old file is intact. A file that
  // existed but could not be read is never overwritten.
  Status save(const std::filesystem::path& path) const;
  // The bytes save() writes, for a caller that commits them itself.
  const std::string& bytes() const { return data_; }
  bool unreadable() const { return unreadable_; }

 private:
  // The file's GBK bytes as read; set() splices single lines, so everything else
  // stays byte for byte and a large ledger costs one scan per call.
  std::string data_;
  // An existing file that could not be read is never overwritten by save().
  bool unreadable_ = false;
};

// The profile syntax, for readers that keep a profile's lines themselves (GBK
// bytes, one line without its line end).
namespace profile_syntax {
// True for a section line ("[" first after blanks); name is trimmed.
bool sectionLine(std::string_view line, std::string_view& name);
// True for a line holding "="; key trimmed, value as written after the "=".
bool keyLine(std::string_view line, std::string_view& key, std::string_view& value);
// Names compare without regard to ASCII case (never inside a double-byte character).
bool sameName(std::string_view a, std::string_view b);
// The same name folded, so that names that compare equal fold to the same bytes.
void foldName(std::string_view name, std::string& out);
// A value as read back: blanks and one pair of enclosing quotes removed, cut at
// 10,239 bytes.
std::string_view valueOf(std::string_view raw);
// A name or value as written: GBK, line breaks turned into blanks.
std::string oneLine(std::string_view utf8);
std::string_view trimBlanks(std::string_view s);
}  // namespace profile_syntax

// One-value conveniences (load, change, save).
std::string readProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key);
Status writeProfileString(const std::filesystem::path& path, std::string_view section,
                          std::string_view key, std::string_view value);

}  // namespace quillary
