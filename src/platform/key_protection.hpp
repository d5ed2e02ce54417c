#pragma once
// Per-user protection of secrets at rest (the translation key, the material
// service's access credential). AES-256-GCM with a random key kept in a file only
// this user can read, made on first use. A protected value reads
// "qenc1:" + base64(nonce | ciphertext | tag), so it is told apart from a plain value
// that an older or hand-edited settings file may hold.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace quillary {

inline constexpr std::string_view kProtectedPrefix = "qenc1:";

class KeyProtection {
 public:
  explicit KeyProtection(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}
  // The current user's key file: <config folder>/quillary/key.
  static KeyProtection forCurrentUser();
  static std::filesystem::path defaultKeyFile();

  // The protected form; nullopt when no key could be read or made (the caller then
  // stores nothing rather than the clear text).
  std::optional<std::string> protect(std::string_view plain) const;
  // The plain text; nullopt when the value is not ours to open (another user's or
  // machine's key, a lost key, a damaged value).
  std::optional<std::string> unprotect(std::string_view stored) const;
  static bool isProtected(std::string_view stored) { return stored.starts_with(kProtectedPrefix); }
  // What to store for a secret whose box holds `plain` where `stored` is stored now:
  // `stored` itself when it still holds plain (a save without a change writes the
  // same bytes) or when it cannot be opened and the box is empty (a value another
  // user's or a lost key protected is never lost to a blank box); otherwise plain
  // protected, or empty for an empty box. Fails when plain cannot be protected.
  Result<std::string> protectForStore(std::string_view stored, std::string_view plain) const;

  const std::filesystem::path& keyFile() const { return keyFile_; }

 private:
  std::optional<std::string> readKey(bool create) const;
  std::filesystem::path keyFile_;
};

}  // namespace quillary
