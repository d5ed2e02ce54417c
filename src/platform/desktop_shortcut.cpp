#include "platform/desktop_shortcut.hpp"

#include <sys/stat.h>

#include <system_error>

#include "platform/system_paths.hpp"
#include "support/file_util.hpp"

namespace quillary {
namespace fs = std::filesystem;

namespace {

// A value of type string: no line breaks, backslash escaped.
std::string escapeValue(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One quoted argument of Exec: inside quotes ", `, $ and \ take a backslash, and a
// literal % is doubled; then the whole value is escaped as a string.
std::string execArgument(std::string_view s) {
  std::string quoted = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return escapeValue(quoted);
}

}  // namespace

std::string desktopEntryText(const fs::path& executable, const fs::path& workingFolder,
                             std::string_view icon, bool passRunDir) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Quillary\n";
  text += "Exec=" + execArgument(pathToUtf8(executable));
  if (passRunDir) text += " --run-dir " + execArgument(pathToUtf8(workingFolder));
  text += "\n";
  text += "Path=" + escapeValue(pathToUtf8(workingFolder)) + "\n";
  text += "Icon=" + escapeValue(icon) + "\n";
  text += "Terminal=false\n";
  return text;
}

void renewDesktopShortcut(const fs::path& executable, const fs::path& runDir, bool passRunDir) {
  const fs::path desktop = desktopFolder();
  const fs::path shortcut = desktop / kShortcutFileName;
  // A stale launcher that cannot be removed is overwritten below, or stays harmless.
  removeFile(shortcut).ignoreFailure();
  std::error_code ec;
  if (!fs::is_directory(desktop, ec)) return;  // no desktop, no launcher
  const fs::path iconFile = executable.parent_path() / "quillary.svg";
  const std::string icon =
      fs::exists(iconFile, ec) ? pathToUtf8(iconFile) : std::string("quillary");
  if (atomicWrite(shortcut, desktopEntryText(executable, runDir, icon, passRunDir))) {
    // File managers start only launchers marked executable.
    ::chmod(shortcut.c_str(), 0755);
  }
}

}  // namespace quillary
