#pragma once
// Section "服务" of the settings file: where the remote services are. Not part of the
// window; the window's save leaves it alone. The access credential is stored
// protected, like the translation key.
#include <filesystem>
#include <string_view>

#include "core/service_settings.hpp"
#include "platform/key_protection.hpp"

namespace quillary {

inline constexpr std::string_view kServiceSection = "服务";

inline constexpr std::string_view kCredentialUnreadableMessage =
    "保存的素材服务访问凭据无法读取（可能是其他用户保存的，或本机的密钥文件已丢失），请重新设置。"
    "在设置新凭据之前，原来保存的内容不会被覆盖。";

// Values found in the file, defaults for missing or empty keys. A protected
// credential that does not open reads as empty.
ServiceSettings loadServiceSettings(
    const std::filesystem::path& file,
    const KeyProtection& protection = KeyProtection::forCurrentUser());
// Whether a protected credential is stored that this user's key cannot open.
bool serviceCredentialUnreadable(const std::filesystem::path& file,
                                 const KeyProtection& protection = KeyProtection::forCurrentUser());
// Writes all six keys (the credential protected); other sections stay as they are.
// Like the window's key: an unchanged credential keeps its stored bytes, and one
// that cannot be opened is kept while the credential given is empty. Fails, writing
// nothing, when the credential cannot be protected or the file cannot be written.
Status saveServiceSettings(const std::filesystem::path& file, const ServiceSettings& services,
                           const KeyProtection& protection = KeyProtection::forCurrentUser());
// A credential someone wrote in the clear is written back protected (at start-up).
void protectPlainServiceCredential(
    const std::filesystem::path& file,
    const KeyProtection& protection = KeyProtection::forCurrentUser());

}  // namespace quillary
