/*
 * Reads and writes the service section of the settings profile, keeping the access credential in
 * protected form. Each function first loads the whole profile from the file, so the writes keep
 * other sections and keys as they are. Protected credential values are recognised by
 * KeyProtection::isProtected and opened by unprotect. A value that fails to open reads as empty on
 * load, and serviceCredentialUnreadable reports that case on its own.
 */
#include "app/service_settings_file.hpp"

#include "support/profile_file.hpp"

namespace quillary {

namespace {
constexpr std::string_view kCollectEndpoint = "collectEndpoint";
constexpr std::string_view kCollectToken = "collectToken";
constexpr std::string_view kLinkEndpoint = "linkEndpoint";
constexpr std::string_view kAccessCredential = "accessCredential";
constexpr std::string_view kTranslateEndpoint = "translateEndpoint";
constexpr std::string_view kDeveloperPage = "developerPage";

// Overwrites only with a non-empty stored value, so missing or empty keys keep the ServiceSettings
// default.
void take(const ProfileFile& profile, std::string_view key, std::string& into) {
  std::string value = profile.get(kServiceSection, key);
  if (!value.empty()) into = std::move(value);
}
}  // namespace

ServiceSettings loadServiceSettings(const std::filesystem::path& file,
                                    const KeyProtection& protection) {
  const ProfileFile profile = ProfileFile::load(file);
  ServiceSettings services;
  take(profile, kCollectEndpoint, services.collectEndpoint);
  take(profile, kCollectToken, services.collectToken);
  take(profile, kLinkEndpoint, services.linkEndpoint);
  take(profile, kTranslateEndpoint, services.translateEndpoint);
  take(profile, kDeveloperPage, services.developerPage);
  // The credential skips take: it is assigned even when empty, and a value stored in the clear is
  // used as it is.
  std::string credential = profile.get(kServiceSection, kAccessCredential);
  if (KeyProtection::isProtected(credential))
    credential = protection.unprotect(credential).value_or(std::string());
  services.accessCredential = std::move(credential);
  return services;
}

bool serviceCredentialUnreadable(const std::filesystem::path& file,
                                 const KeyProtection& protection) {
  const std::string stored = ProfileFile::load(file).get(kServiceSection, kAccessCredential);
  // False when nothing is stored or it is stored in the clear; true only for a protected value
  // that unprotect cannot open.
  return KeyProtection::isProtected(stored) && !protection.unprotect(stored);
}

Status saveServiceSettings(const std::filesystem::path& file, const ServiceSettings& services,
                           const KeyProtection& protection) {
  ProfileFile profile = ProfileFile::load(file);
  // protectForStore is given both the stored value and the new credential; on failure the status
  // is returned before any set, so the file is not touched.
  Result<std::string> credential = protection.protectForStore(
      profile.get(kServiceSection, kAccessCredential), services.accessCredential);
  if (!credential) return credential.status();
  profile.set(kServiceSection, kCollectEndpoint, services.collectEndpoint);
  profile.set(kServiceSection, kCollectToken, services.collectToken);
  profile.set(kServiceSection, kLinkEndpoint, services.linkEndpoint);
  profile.set(kServiceSection, kAccessCredential, credential.value());
  profile.set(kServiceSection, kTranslateEndpoint, services.translateEndpoint);
  profile.set(kServiceSection, kDeveloperPage, services.developerPage);
  return profile.save(file);
}

void protectPlainServiceCredential(const std::filesystem::path& file,
                                   const KeyProtection& protection) {
  ProfileFile profile = ProfileFile::load(file);
  const std::string credential = profile.get(kServiceSection, kAccessCredential);
  // Empty or already protected credentials leave the file as it is.
  if (credential.empty() || KeyProtection::isProtected(credential)) return;
  // When protect fails nothing is set or saved.
  if (auto sealed = protection.protect(credential)) {
    profile.set(kServiceSection, kAccessCredential, *sealed);
    // Not written: it stays as the user wrote it and is protected at a later start.
    profile.save(file).ignoreFailure();
  }
}

}  // namespace quillary
