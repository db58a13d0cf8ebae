/*
 * Writes 16-bit mono sound to a file in blocks and completes the header at the end. Open writes a
 * header with zero sizes, Write gathers samples and calls Flush when the buffer is full, and Close
 * flushes the rest and fills in the sizes. The first 44 bytes of buffer_ are a copy of the header
 * throughout, with pending samples after them. The first error is kept in error_, stops further
 * writing and is what Close reports.
 */
#include "host/wav.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace zv {
namespace {

constexpr size_t kHeaderBytes = 44;
constexpr uint32_t kHeaderRest = 36;  // RIFF size counts everything after its own field
constexpr size_t kBufferBytes = 64 * 1024;

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Built byte by byte: the file is little-endian whatever the host is.
std::vector<uint8_t> Header(uint32_t sampleRate, uint32_t dataBytes) {
  std::vector<uint8_t> bytes;
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  Put32(bytes, kHeaderRest + dataBytes);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(bytes, 16);  // fmt chunk size
  Put16(bytes, 1);   // PCM
  Put16(bytes, 1);   // mono
  Put32(bytes, sampleRate);
  Put32(bytes, sampleRate * 2);  // bytes per second
  Put16(bytes, 2);               // bytes per frame
  Put16(bytes, 16);              // bits per sample
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  Put32(bytes, dataBytes);
  return bytes;
}

// Repeats until all bytes are out, as pwrite may take only some of them or be interrupted by a
// signal.
bool WriteAt(int fd, const std::vector<uint8_t>& bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero return sets no errno, yet the callers build their message from it.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

WavWriter::~WavWriter() {
  if (fd_ >= 0) ::close(fd_);
}

WavResult WavWriter::Open(const std::string& path, uint32_t sampleRate) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return {false, path + ": cannot create: " + std::strerror(errno)};
  // The sizes stay 0 until Close: a file cut short says it holds nothing.
  const std::vector<uint8_t> header = Header(sampleRate, 0);
  if (!WriteAt(fd_, header, 0)) return {false, path + ": cannot write: " + std::strerror(errno)};
  buffer_ = Header(sampleRate, 0);  // kept for Close
  buffer_.reserve(kBufferBytes + kHeaderBytes);
  return {true, {}};
}

bool WavWriter::Flush() {
  if (buffer_.size() <= kHeaderBytes) return true;
  const std::vector<uint8_t> data(buffer_.begin() + kHeaderBytes, buffer_.end());
  // samples_ already counts the pending samples, so taking them off gives the file position. At
  // 40000 samples, with 65536 bytes flushed before, 14464 are pending and 80000 - 14464 = 65536.
  const uint64_t written = samples_ * 2 - data.size();
  if (!WriteAt(fd_, data, static_cast<off_t>(kHeaderBytes + written))) {
    error_ = path_ + ": cannot write: " + std::strerror(errno);
    return false;
  }
  buffer_.resize(kHeaderBytes);
  return true;
}

bool WavWriter::Write(std::span<const int16_t> samples) {
  if (fd_ < 0 || !error_.empty()) return false;
  for (const int16_t s : samples) {
    // This limit also keeps the 32-bit sizes in Close from wrapping: the largest RIFF size comes
    // to 0xFFFFFFFE.
    if (samples_ == kMaxWavSamples) {
      error_ = path_ + ": the sound is longer than a WAV file holds (about 12 hours at 48 kHz)";
      return false;
    }
    Put16(buffer_, uint16_t(s));
    ++samples_;
    if (buffer_.size() >= kHeaderBytes + kBufferBytes && !Flush()) return false;
  }
  return true;
}

WavResult WavWriter::Close() {
  if (fd_ < 0) return {error_.empty(), error_};
  const int fd = fd_;
  // After an earlier error neither samples nor sizes are written, so the header still says 0.
  bool ok = error_.empty() && Flush();
  if (ok) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples_ * 2);
    std::vector<uint8_t> header(buffer_.begin(), buffer_.begin() + kHeaderBytes);
    const std::vector<uint8_t> sizes = Header(0, dataBytes);
    // Only the two size fields are taken, bytes 4 to 7 and 40 to 43; the rate of 0 passed to
    // Header never reaches the file.
    std::copy(sizes.begin() + 4, sizes.begin() + 8, header.begin() + 4);
    std::copy(sizes.begin() + 40, sizes.begin() + 44, header.begin() + 40);
    if (!WriteAt(fd, header, 0)) {
      error_ = path_ + ": cannot write: " + std::strerror(errno);
      ok = false;
    }
  }
  fd_ = -1;
  if (::close(fd) != 0 && ok) {
    error_ = path_ + ": cannot write: " + std::strerror(errno);
    ok = false;
  }
  return {ok, error_};
}

WavResult WriteWav(const std::string& path, std::span<const int16_t> samples, uint32_t sampleRate) {
  // Checked before Open, which would empty an existing file.
  if (samples.size() > kMaxWavSamples) return {false, path + ": too many samples for a WAV file"};
  WavWriter writer;
  if (WavResult opened = writer.Open(path, sampleRate); !opened.ok) return opened;
  // The result can be ignored because Close returns the error Write recorded.
  writer.Write(samples);
  return writer.Close();
}

}  // namespace zv
