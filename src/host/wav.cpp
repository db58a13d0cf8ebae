#include "host/wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zv {
namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

WavResult Failure(const std::string& path, const char* what, int err) {
  return {false, path + ": " + what + ": " + std::strerror(err)};
}

}  // namespace

WavResult WriteWav(const std::string& path, std::span<const int16_t> samples, uint32_t sampleRate) {
  constexpr uint32_t kHeaderRest = 36;  // RIFF size counts everything after its own field
  if (samples.size() > (0xFFFFFFFFull - kHeaderRest) / 2) {
    return {false, path + ": too many samples for a WAV file"};
  }
  const uint32_t dataBytes = uint32_t(samples.size() * 2);

  // Built byte by byte: the file is little-endian whatever the host is.
  std::vector<uint8_t> bytes;
  bytes.reserve(44 + dataBytes);
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  Put32(bytes, kHeaderRest + dataBytes);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(bytes, 16);              // fmt chunk size
  Put16(bytes, 1);               // PCM
  Put16(bytes, 1);               // mono
  Put32(bytes, sampleRate);
  Put32(bytes, sampleRate * 2);  // bytes per second
  Put16(bytes, 2);               // bytes per frame
  Put16(bytes, 16);              // bits per sample
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  Put32(bytes, dataBytes);
  for (int16_t s : samples) Put16(bytes, uint16_t(s));

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return Failure(path, "cannot create", errno);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int writeErr = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    writeErr = errno;
  }
  if (!written) return Failure(path, "cannot write", writeErr);
  return {true, {}};
}

}  // namespace zv
