// 16-bit mono PCM WAV files, for the headless host's --wav.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv {

struct WavResult {
  bool ok = false;
  std::string error;  // why not, with the system's errno text
};

// The most samples a WAV file holds: its sizes are 32-bit (about 4 GB, 12
// hours at 48 kHz).
inline constexpr uint64_t kMaxWavSamples = (0xFFFFFFFFull - 36) / 2;

// A WAV file written as the samples come, in bounded memory: the header's
// sizes are filled in when it is closed.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  WavResult Open(const std::string& path, uint32_t sampleRate);
  // False once the file is full (kMaxWavSamples) or a write failed; the
  // reason is Close()'s.
  bool Write(std::span<const int16_t> samples);
  WavResult Close();
  uint64_t Samples() const { return samples_; }

 private:
  bool Flush();

  int fd_ = -1;
  std::string path_;
  uint64_t samples_ = 0;
  std::vector<uint8_t> buffer_;
  std::string error_;
};

WavResult WriteWav(const std::string& path, std::span<const int16_t> samples, uint32_t sampleRate);

}  // namespace zv
