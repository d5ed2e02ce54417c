/*
 * Derives the settings file path from runDir, and reads the service settings from that file afresh
 * on every call.
 */
#include "app/app_environment.hpp"

#include "app/service_settings_file.hpp"
#include "app/settings_store.hpp"

namespace quillary {

std::filesystem::path AppEnvironment::settingsFile() const { return settingsFilePath(runDir); }

ServiceSettings AppEnvironment::services() const { return loadServiceSettings(settingsFile()); }

}  // namespace quillary
