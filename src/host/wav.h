// 16-bit mono PCM WAV files, for the headless host's --wav.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zv {

struct WavResult {
  bool ok = false;
  std::string error;  // why not, with the system's errno text
};

WavResult WriteWav(const std::string& path, std::span<const int16_t> samples, uint32_t sampleRate);

}  // namespace zv
