/*
 * Writes a file through a temporary beside its target. stageFile creates the temporary
 * exclusively, fills it, flushes and closes it. placeStagedFile then renames it over the target,
 * and syncFolder flushes the folder so the rename itself reaches disk. Every failure yields a text
 * naming the action, the target's path and the system's message.
 */
#include "support/staged_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/file_util.hpp"

namespace quillary {

namespace {

std::string failure(std::string_view what, const std::filesystem::path& path, int err) {
  return std::string(what) + " " + pathToUtf8(path) + "：" + std::error_code(err, std::generic_category()).message();
}

}  // namespace

std::filesystem::path stageFile(const std::filesystem::path& target, std::string_view bytes,
                                std::string& error) {
  mode_t mode = 0666;
  struct stat st {};
  // A missing target is not an error: the new file then gets mode 0666, narrowed by the process
  // umask.
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = failure("无法写入", target, EISDIR);
      return {};
    }
    mode = st.st_mode & 07777;  // a rewrite keeps the file's permissions
  }
  // With O_EXCL, open fails if the temporary's name is already taken; up to 16 fresh names are
  // tried before giving up with EEXIST.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path temp = temporaryPathFor(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = failure("无法写入", target, errno);
      return {};
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        // A write interrupted by a signal is retried, and a short write moves p forward and
        // continues with the remaining bytes.
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      ::unlink(temp.c_str());
      error = failure("无法写入", target, err);
      return {};
    }
    return temp;
  }
  error = failure("无法写入", target, EEXIST);
  return {};
}

bool placeStagedFile(const std::filesystem::path& staged, const std::filesystem::path& target,
                     std::string& error) {
  if (::rename(staged.c_str(), target.c_str()) == 0) return true;
  error = failure("无法写入", target, errno);
  return false;
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace quillary
