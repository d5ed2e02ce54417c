/*
 * Seals and opens secrets with AES-256-GCM through OpenSSL, keyed by 32 random bytes held in a
 * per-user key file. protect fetches or makes the key through readKey(true), draws a fresh 12-byte
 * nonce and returns the prefix plus base64 of nonce, ciphertext and 16-byte tag. unprotect
 * reverses this with readKey(false), so opening a value never creates a key. protectForStore sits
 * on top, choosing between keeping the stored bytes and sealing anew.
 */
#include "platform/key_protection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <system_error>

#include "platform/system_paths.hpp"
#include "support/file_util.hpp"

namespace quillary {
namespace fs = std::filesystem;

namespace {

// A key file of any length other than kKeyBytes counts as no key at all.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// The standard base64 alphabet; a character's index is its 6-bit value, in both directions.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(std::string_view in) {
  std::string out;
  // Every started group of three bytes becomes four characters: 4 input bytes reserve (4+2)/3*4 =
  // 8.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Whole three-byte groups: 24 bits split into four 6-bit indices, high bits first.
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                       (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left gives two characters and "==", two bytes give three characters and "="; 4 input
  // bytes thus end as 4+4 = 8 characters.
  if (const std::size_t rest = in.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view in) {
  // Only padded base64 is taken, whose length is always a multiple of four.
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  // Bits gather in v six at a time, and whenever eight are waiting the top eight leave as one
  // byte: "QQ==" gives 12 bits, one byte out, four bits unused.
  unsigned v = 0;
  int bits = 0;
  std::size_t pad = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '=') {
      if (i + 2 < in.size()) return std::nullopt;  // padding only at the end
      ++pad;
      continue;
    }
    // Any alphabet character after '=' makes the whole value invalid.
    if (pad) return std::nullopt;
    const auto pos = kAlphabet.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    v = (v << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

// Frees the OpenSSL context on every early return of protect and unprotect.
struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

}  // namespace

fs::path KeyProtection::defaultKeyFile() { return configFolder() / "quillary" / "key"; }

KeyProtection KeyProtection::forCurrentUser() { return KeyProtection(defaultKeyFile()); }

Result<std::string> KeyProtection::protectForStore(std::string_view stored,
                                                   std::string_view plain) const {
  if (isProtected(stored)) {
    const std::optional<std::string> opened = unprotect(stored);
    // Unchanged: the same bytes again, not a fresh nonce on every save.
    if (opened && *opened == plain) return std::string(stored);
    // Unreadable and nothing typed over it: kept for the user (or key) that can read it.
    if (!opened && plain.empty()) return std::string(stored);
  }
  // An empty box over a plain or openable stored value stores nothing.
  if (plain.empty()) return std::string();
  std::optional<std::string> sealed = protect(plain);
  if (!sealed)
    return Status::failure("无法加密保存密钥：密钥文件 " + pathToUtf8(keyFile_) +
                           " 无法读取或创建");
  return std::move(*sealed);
}

std::optional<std::string> KeyProtection::readKey(bool create) const {
  // Only exactly 32 bytes count as a key; a short or long file is treated as having none.
  std::string key = readFileBytes(keyFile_);
  if (key.size() == kKeyBytes) return key;
  // unprotect passes false, so a missing key never gets made while merely opening.
  if (!create) return std::nullopt;
  // No usable key yet: make one that only this user can read. A damaged key file
  // opens nothing anyway, so it is replaced.
  std::error_code ec;
  // Errors are not checked here; the open below fails when the folder is still missing.
  fs::create_directories(keyFile_.parent_path(), ec);
  ::chmod(keyFile_.parent_path().c_str(), 0700);
  std::array<unsigned char, kKeyBytes> fresh{};
  if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return std::nullopt;
  // The pid in the staging name keeps two processes making a key at once from writing the same
  // file.
  const fs::path staging = keyFile_.parent_path() / (".key-" + std::to_string(::getpid()) + ".new");
  const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  // Flushed before it takes the key's name: an empty key file after a power loss
  // would make every value protected with it unreadable for good.
  bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
  // A failed fsync counts like a short write, so the unflushed key is thrown away.
  if (::fsync(fd) != 0) written = false;
  ::close(fd);
  if (!written) {
    ::unlink(staging.c_str());
    return std::nullopt;
  }
  // symlink_status, so even a dangling link at the key's name counts as existing and is replaced
  // by rename rather than link.
  const bool existed = fs::exists(fs::symlink_status(keyFile_, ec));
  if (!existed) {
    // link() fails when another process made the key meanwhile: then theirs is used.
    if (::link(staging.c_str(), keyFile_.c_str()) != 0) {
      ::unlink(staging.c_str());
      key = readFileBytes(keyFile_);
      return key.size() == kKeyBytes ? std::optional<std::string>(key) : std::nullopt;
    }
  } else if (::rename(staging.c_str(), keyFile_.c_str()) != 0) {
    ::unlink(staging.c_str());
    return std::nullopt;
  }
  ::unlink(staging.c_str());
  // When flushFolder fails the fresh key is not returned, so nothing gets sealed with it in this
  // call.
  if (!flushFolder(keyFile_.parent_path())) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(fresh.data()), fresh.size());
}

std::optional<std::string> KeyProtection::protect(std::string_view plain) const {
  // A fresh nonce on each call means sealing the same text twice gives two different values.
  const auto key = readKey(true);
  if (!key) return std::nullopt;
  std::array<unsigned char, kNonceBytes> nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::nullopt;
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // Laid out nonce | ciphertext | tag; GCM ciphertext is as long as the plain text, so 5 plain
  // bytes give 12+5+16 = 33 bytes before base64.
  std::string out(kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::copy(nonce.begin(), nonce.end(), o);
  int len = 0;
  int total = 0;
  // The nonce length is set between the two init calls, before the key and nonce are handed over.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                         reinterpret_cast<const unsigned char*>(key->data()), nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), o + kNonceBytes, &len,
                        reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1) {
    return std::nullopt;
  }
  total = len;
  // Final writes after the bytes already produced; total keeps the running count.
  if (EVP_EncryptFinal_ex(ctx.get(), o + kNonceBytes + total, &len) != 1) return std::nullopt;
  total += len;
  // The tag is taken only after Final and placed right after the ciphertext.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, o + kNonceBytes + total) !=
      1) {
    return std::nullopt;
  }
  // Trims to the bytes actually produced, with the tag kept at the end.
  out.resize(kNonceBytes + static_cast<std::size_t>(total) + kTagBytes);
  return std::string(kProtectedPrefix) + base64Encode(out);
}

std::optional<std::string> KeyProtection::unprotect(std::string_view stored) const {
  if (!isProtected(stored)) return std::nullopt;
  const auto raw = base64Decode(stored.substr(kProtectedPrefix.size()));
  // Anything shorter than nonce plus tag cannot come from protect; even an empty secret seals to
  // 28 bytes.
  if (!raw || raw->size() < kNonceBytes + kTagBytes) return std::nullopt;
  const auto key = readKey(false);
  if (!key) return std::nullopt;
  const auto* r = reinterpret_cast<const unsigned char*>(raw->data());
  const std::size_t cipherBytes = raw->size() - kNonceBytes - kTagBytes;
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // The 16 spare bytes give Final room past the ciphertext.
  std::string plain(cipherBytes + 16, '\0');
  auto* p = reinterpret_cast<unsigned char*>(plain.data());
  int len = 0;
  int total = 0;
  std::array<unsigned char, kTagBytes> tag{};
  // The tag is the last 16 bytes; it must be set before Final, which checks it.
  std::copy(r + kNonceBytes + cipherBytes, r + raw->size(), tag.begin());
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                         reinterpret_cast<const unsigned char*>(key->data()), r) != 1 ||
      EVP_DecryptUpdate(ctx.get(), p, &len, r + kNonceBytes, static_cast<int>(cipherBytes)) != 1) {
    return std::nullopt;
  }
  total = len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
    return std::nullopt;
  if (EVP_DecryptFinal_ex(ctx.get(), p + total, &len) != 1) return std::nullopt;  // tag mismatch
  total += len;
  // Shrinks to the bytes actually produced, dropping the spare room.
  plain.resize(static_cast<std::size_t>(total));
  return plain;
}

}  // namespace quillary
