/*
 * Writes text to a file and, when a write fails, cuts the file back to the end of its last whole
 * line. Add either writes at once or gathers text in pending_ for Flush; both go through Write,
 * which leaves the reason in errno for Failed. Failed keeps the first error, closes the file and
 * hands that same error to later calls.
 */
#include "host/line_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace zv {
namespace {

// Writes all of `text`; gives 0 or the reason it could not, with `done`
// the bytes that reached the file.
int WriteAll(int fd, std::string_view text, size_t& done) {
  done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that takes nothing would otherwise loop forever.
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

std::string CannotWrite(const std::string& path, int reason) {
  return path + ": cannot write: " + std::strerror(reason);
}

}  // namespace

LineFile::~LineFile() {
  if (fd_ >= 0) {
    Write(pending_);
    ::close(fd_);
  }
}

bool LineFile::Failed(std::string& error, int reason) {
  if (error_.empty()) error_ = CannotWrite(path_, reason);
  // fd_ becomes -1 so that the destructor does not close it again.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  pending_.clear();
  error = error_;
  return false;
}

bool LineFile::Write(std::string_view text) {
  size_t done = 0;
  const int reason = WriteAll(fd_, text, done);
  if (reason == 0) {
    whole_ += done;
    return true;
  }
  // Keep the lines that reached the file whole, and nothing of the one cut.
  const size_t lastNewline = text.substr(0, done).rfind('\n');
  // With whole_ at 100 and "abc\ndef\n" cut after 6 bytes, the last newline is at 3, so whole_
  // becomes 104.
  whole_ += lastNewline == std::string_view::npos ? 0 : lastNewline + 1;
  if (::ftruncate(fd_, static_cast<off_t>(whole_)) == 0) ::lseek(fd_, static_cast<off_t>(whole_), SEEK_SET);
  // The calls above may have changed errno, which Add and Flush read next.
  errno = reason;
  return false;
}

bool LineFile::Open(const std::string& path, bool buffered, std::string& error) {
  path_ = path;
  buffered_ = buffered;
  error_.clear();
  pending_.clear();
  whole_ = 0;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return Failed(error, errno);
  return true;
}

bool LineFile::Add(std::string_view text, std::string& error) {
  if (fd_ < 0) return Failed(error, EBADF);
  if (!buffered_) return Write(text) || Failed(error, errno);
  // What is pending goes out first to keep the order: 65,000 bytes waiting plus 600 pass 65,536.
  if (pending_.size() + text.size() > kBuffer && !Flush(error)) return false;
  if (text.size() >= kBuffer) return Write(text) || Failed(error, errno);
  pending_.append(text);
  return true;
}

bool LineFile::Flush(std::string& error) {
  if (fd_ < 0) return Failed(error, EBADF);
  if (pending_.empty()) return true;
  const bool ok = Write(pending_);
  pending_.clear();
  return ok || Failed(error, errno);
}

bool LineFile::Close(std::string& error) {
  // Closing again succeeds after a clean close, but repeats the error after a failure.
  if (fd_ < 0) {
    if (error_.empty()) return true;
    error = error_;
    return false;
  }
  if (!Flush(error)) return false;
  if (::close(std::exchange(fd_, -1)) != 0) return Failed(error, errno);
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = CannotWrite(path, errno);
    return false;
  }
  size_t done = 0;
  int reason = WriteAll(fd, bytes, done);
  // Closing can report a late write error; an earlier reason is kept over it.
  if (::close(fd) != 0 && reason == 0) reason = errno;
  if (reason == 0) return true;
  error = CannotWrite(path, reason);
  return false;
}

}  // namespace zv
