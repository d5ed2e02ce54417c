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

// Values found in the file, defaults for missing or empty keys. A protected
// credential that does not open reads as empty.
ServiceSettings loadServiceSettings(const std::filesystem::path& file,
                                    const KeyProtection& protection = KeyProtection::forCurrentUser());
// Writes all six keys (the credential protected); other sections stay as they are.
bool saveServiceSettings(const std::filesystem::path& file, const ServiceSettings& services,
                         const KeyProtection& protection = KeyProtection::forCurrentUser());
// A credential someone wrote in the clear is written back protected (at start-up).
void protectPlainServiceCredential(const std::filesystem::path& file,
                                   const KeyProtection& protection = KeyProtection::forCurrentUser());

}  // namespace quillary
