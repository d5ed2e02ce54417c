#include "support/file_util.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "support/text_codec.hpp"

namespace quillary {

namespace fs = std::filesystem;

namespace {

// Length of the UTF-8 character starting at s[i] (1 for stray bytes), so that "?"
// consumes one character the way it does on a wide-character file system.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  std::int32_t cp = 0;
  return decodeUtf8(s, i, cp);
}

// At the end of a name, what is left of the pattern still matches when it is only
// stars, or a dot followed only by stars: "*.*" lists names without a dot too.
bool matchesEmptyTail(std::string_view rest) {
  std::size_t i = 0;
  if (!rest.empty() && rest[0] == '.') i = 1;
  for (; i < rest.size(); ++i) {
    if (rest[i] != '*') return false;
  }
  return true;
}

bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// A temporary name in the same folder that no listing pattern of the program can
// pick up: it starts with a dot and nothing after that dot holds a "g" or ends in
// "txt", "tx" or "html" (random part in hexadecimal digits only).
fs::path temporaryPathFor(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}() ^
                                   (static_cast<std::uint64_t>(::getpid()) << 32)};
  char buf[64];
  // The writer's process id lets a later job tell a killed writer's leftovers from a
  // temporary that a running job is about to rename.
  std::snprintf(buf, sizeof buf, ".~quillary-%d-%016llx%04x.part", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(rng()), counter.fetch_add(1) & 0xFFFFu);
  const fs::path folder = target.parent_path();
  return folder.empty() ? fs::path(buf) : folder / buf;
}

namespace {

// The process id in a temporary's name; 0 when the name carries none.
pid_t writerOf(std::string_view name) {
  constexpr std::string_view kPrefix = ".~quillary-";
  if (!name.starts_with(kPrefix) || !name.ends_with(".part")) return -1;
  name.remove_prefix(kPrefix.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return 0;
  pid_t pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 100'000'000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool processIsGone(pid_t pid) { return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH); }

}  // namespace

std::size_t removeStaleTemporaries(const fs::path& folder) {
  const auto startedAt = fs::file_time_type::clock::now();
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t writer = writerOf(name);
    if (writer < 0 || !it->is_regular_file(ec)) continue;
    const auto written = fs::last_write_time(it->path(), ec);
    if (ec || written >= startedAt || !processIsGone(writer)) continue;
    if (fs::remove(it->path(), ec)) ++removed;
  }
  return removed;
}

namespace {

// Creates a fresh temporary next to target, filled with bytes and flushed to the
// disk. Empty path on failure with errno in *error (nothing left behind).
fs::path writeTemporary(const fs::path& target, std::string_view bytes, mode_t mode, int* error) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path tmp = temporaryPathFor(target);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error = errno;
      return {};
    }
    int err = 0;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      ::unlink(tmp.c_str());
      *error = err;
      return {};
    }
    return tmp;
  }
  *error = EEXIST;
  return {};
}

fs::path folderOf(const fs::path& path) {
  const fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

bool copyThenLink(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) {
    errno = EEXIST;
    return false;
  }
  const std::string bytes = readFileBytes(from);
  if (bytes.size() != static_cast<std::size_t>(st.st_size)) {
    errno = EIO;
    return false;
  }
  int error = 0;
  const fs::path tmp = writeTemporary(to, bytes, st.st_mode & 07777, &error);
  if (tmp.empty()) {
    errno = error;
    return false;
  }
  // link() refuses an existing target, so a file that appeared meanwhile stays.
  if (::link(tmp.c_str(), to.c_str()) != 0) {
    const int err = errno;
    bool moved = false;
    if (err != EEXIST) {
      // File systems without hard links: the narrow check-then-rename is the best left.
      if (!fs::exists(fs::symlink_status(to, ec)) && ::rename(tmp.c_str(), to.c_str()) == 0) {
        moved = true;
      }
    }
    if (!moved) {
      ::unlink(tmp.c_str());
      errno = err;
      return false;
    }
  } else {
    ::unlink(tmp.c_str());
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative matcher with back-tracking to the last star: linear in practice.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += utf8Length(name, n);
      continue;
    }
    if (p < pattern.size() && foldAscii(pattern[p]) == foldAscii(name[n])) {
      ++p;
      ++n;
      continue;
    }
    if (starP == std::string_view::npos) return false;
    p = starP + 1;
    starN += utf8Length(name, starN);
    n = starN;
  }
  return matchesEmptyTail(pattern.substr(p));
}

std::vector<fs::path> listFiles(const fs::path& folder, std::string_view patterns) {
  std::vector<std::string_view> list;
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t bar = patterns.find('|', start);
    if (bar == std::string_view::npos) bar = patterns.size();
    if (bar > start) list.push_back(patterns.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<fs::path> result;
  if (list.empty()) return result;
  // readdir with the entry type it already knows: no stat per entry, and a path is
  // only made for the names that match.
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return result;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool matched = false;
    for (std::string_view pattern : list) {
      if (wildcardMatch(pattern, name)) {
        matched = true;
        break;
      }
    }
    if (!matched) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) result.push_back(folder / name);
  }
  ::closedir(dir);
  return result;
}

std::string readFileBytes(const fs::path& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return bytes;
  }
  try {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
      if (got == bytes.size()) bytes.resize(got + 65536 > got * 2 ? got + 65536 : got * 2);
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        bytes.clear();
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (!bytes.empty()) bytes.resize(got);
  } catch (const std::bad_alloc&) {
    bytes.clear();
  }
  ::close(fd);
  return bytes;
}

Result<fs::path> stageFile(const fs::path& target, std::string_view bytes) {
  const std::string what = pathToUtf8(target);
  if (target.empty() || !target.has_filename()) return Status::failure(what + "：不是文件名");
  mode_t mode = 0666;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status::systemFailure(what, EISDIR);
    mode = st.st_mode & 07777;  // a rewrite keeps the file's permissions
  }
  int error = 0;
  fs::path tmp = writeTemporary(target, bytes, mode, &error);
  if (tmp.empty()) return Status::systemFailure(what, error);
  return tmp;
}

Status placeStagedFile(const fs::path& staged, const fs::path& target) {
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(staged.c_str());
    return Status::systemFailure(pathToUtf8(target), error);
  }
  return {};
}

Status flushFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::systemFailure(pathToUtf8(folder), errno);
  int error = 0;
  // File systems that cannot flush a folder say EINVAL; there is nothing more to do.
  if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
  ::close(fd);
  if (error != 0) return Status::systemFailure(pathToUtf8(folder), error);
  return {};
}

Status atomicWrite(const fs::path& path, std::string_view bytes) {
  Result<fs::path> staged = stageFile(path, bytes);
  if (!staged) return staged.status();
  if (Status placed = placeStagedFile(staged.value(), path); !placed) return placed;
  return flushFolder(folderOf(path));
}

Status moveNoOverwrite(const fs::path& from, const fs::path& to) {
  const std::string what = pathToUtf8(from) + " -> " + pathToUtf8(to);
  auto moved = [&](bool ok) -> Status {
    if (!ok) return Status::systemFailure(what, errno);
    Status synced = flushFolder(folderOf(to));
    if (synced && folderOf(to) != folderOf(from)) synced = flushFolder(folderOf(from));
    return synced;
  };
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return moved(true);
  const int err = errno;
  if (err == EXDEV) return moved(copyThenLink(from, to));
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return Status::systemFailure(what, err);
  // File system without RENAME_NOREPLACE: a hard link also refuses an existing target.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return moved(false);
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return moved(true);
  }
  if (errno == EEXIST) return moved(false);
  return moved(copyThenLink(from, to));
}

Status removeFile(const fs::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return Status::systemFailure(pathToUtf8(path), errno);
}

Status createFolderPath(const fs::path& path) {
  if (path.empty()) return Status::failure("没有给出文件夹");
  std::error_code ec;
  fs::create_directories(path, ec);
  std::error_code typeEc;
  if (fs::is_directory(path, typeEc)) return {};
  // A file standing where a folder must be reads "exists" from the system.
  const int error = (!ec || ec.value() == EEXIST) ? ENOTDIR : ec.value();
  return Status::systemFailure(pathToUtf8(path), error);
}

fs::path pathFromUtf8(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string pathToUtf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace quillary
