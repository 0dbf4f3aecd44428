#include "util/durable_file.h"

#include <cerrno>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vh2 {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

#ifdef _WIN32
int open_for_write(const std::filesystem::path& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_append(const std::filesystem::path& path, int) {
  return _wopen(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_new(const std::filesystem::path& path, int) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long write_some(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
}
int force(int fd) { return _commit(fd); }
int close_fd(int fd) { return _close(fd); }
#else
int open_for_write(const std::filesystem::path& path) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  return fd;
}
int open_append(const std::filesystem::path& path, int mode) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  while (fd < 0 && errno == EINTR);
  return fd;
}
// A new file only (a link in its place is not followed), with exactly this
// mode: the umask of whoever started the game does not widen or narrow it.
int open_new(const std::filesystem::path& path, int mode) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  while (fd < 0 && errno == EINTR);
  if (fd >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = saved;
    return -1;
  }
  return fd;
}
long write_some(int fd, const char* data, std::size_t size) { return static_cast<long>(::write(fd, data, size)); }
int force(int fd) { return ::fsync(fd); }
int close_fd(int fd) { return ::close(fd); }
#endif

// Writes all of the text to the open file, forces it to the disk (unless told
// not to) and closes it.
bool write_and_close(int fd, std::string_view text, std::error_code& error, bool force_to_disk = true) {
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const long n = write_some(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? last_error() : std::make_error_code(std::errc::no_space_on_device);
      close_fd(fd);
      return false;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  if (force_to_disk && force(fd) != 0) {
    error = last_error();
    close_fd(fd);
    return false;
  }
  // A failing close can report a write the disk refused after all.
  if (close_fd(fd) != 0) {
    error = last_error();
    return false;
  }
  return true;
}

}  // namespace

bool write_file_durably(const std::filesystem::path& path, std::string_view text, std::error_code& error) {
  error.clear();
  const int fd = open_for_write(path);
  if (fd < 0) {
    error = last_error();
    return false;
  }
  return write_and_close(fd, text, error);
}

bool append_to_file(const std::filesystem::path& path, std::string_view text, std::error_code& error, int mode) {
  error.clear();
  const int fd = open_append(path, mode);
  if (fd < 0) {
    error = last_error();
    return false;
  }
  // A log line is not worth a wait for the disk.
  return write_and_close(fd, text, error, /*force_to_disk=*/false);
}

bool sync_folder(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
#ifdef _WIN32
  (void)folder;
  return true;
#else
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = last_error();
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  if (!ok) error = last_error();
  ::close(fd);
  return ok;
#endif
}

bool replace_file_atomically(const std::filesystem::path& path, std::string_view text, std::error_code& error,
                             int mode, const std::filesystem::path& temp, bool force_to_disk) {
  error.clear();
  std::filesystem::path part = temp;
  if (part.empty()) {
    part = path;
    part += ".tmp";
  }
  // A file left by a write that was cut short, or a link someone put there,
  // goes: the new file is always made afresh.
  std::error_code ignored;
  std::filesystem::remove(part, ignored);
  const int fd = open_new(part, mode);
  if (fd < 0) {
    error = last_error();
    return false;
  }
  if (!write_and_close(fd, text, error, force_to_disk)) {
    std::filesystem::remove(part, ignored);
    return false;
  }
  std::filesystem::rename(part, path, error);
  if (error) {
    std::filesystem::remove(part, ignored);
    return false;
  }
  // The rename itself must reach the disk, or a power cut could bring back the old file.
  return !force_to_disk || sync_folder(path.parent_path(), error);
}

}  // namespace vh2
