#pragma once
// What the window's handlers need besides the form: where the program runs and how
// to open an address in the browser (the window provides it).
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/service_settings.hpp"

namespace quillary {

struct AppEnvironment {
  std::filesystem::path runDir;
  std::function<void(const std::string& url)> openUrl;  // empty: addresses are not opened
  // Presses of the joke picture preview in this window (copies of the environment share it).
  std::shared_ptr<std::atomic<long long>> jokePreviewPresses =
      std::make_shared<std::atomic<long long>>(0);

  // runDir/data/setsoft.ini (the data folder is made when missing).
  std::filesystem::path settingsFile() const;
  // Section "服务" of the settings file, read now.
  ServiceSettings services() const;
};

}  // namespace quillary
