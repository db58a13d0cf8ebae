#include "host/live/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace zv::live {

ShadeRamp ArgbShades(uint32_t lit) {
  ShadeRamp ramp{};
  for (int k = 0; k <= kFullShade; ++k) {
    uint32_t pixel = kDark & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t from = (kDark >> shift) & 0xFF, to = (lit >> shift) & 0xFF;
      const auto mixed = static_cast<uint32_t>((from * (kFullShade - k) + to * k + kFullShade / 2) / kFullShade);
      pixel |= mixed << shift;
    }
    ramp[static_cast<size_t>(k)] = pixel;
  }
  return ramp;
}

// Linear filtering as a GPU samples a texture: output pixel i's centre,
// (i + 1/2) out of `out`, falls between the centres of two of the
// count x pre texels and takes from each by its nearness, in steps of
// 1/kFullShade; at the edges the outermost texel is taken whole.
std::vector<PictureScaler::Tap> PictureScaler::Taps(int out, int count, int pre) {
  const int64_t texels = static_cast<int64_t>(count) * pre;
  std::vector<Tap> taps(static_cast<size_t>(std::max(out, 0)));
  for (int i = 0; i < out; ++i) {
    const int64_t u = std::clamp<int64_t>((2 * i + 1) * texels * kFullShade / (2 * static_cast<int64_t>(out)) -
                                              kFullShade / 2,
                                          0, (texels - 1) * kFullShade);
    const int64_t texel = u / kFullShade;
    Tap& tap = taps[static_cast<size_t>(i)];
    tap.first = static_cast<uint16_t>(texel / pre);
    tap.second = static_cast<uint16_t>(std::min(texel + 1, texels - 1) / pre);
    tap.weight = tap.first == tap.second ? 0 : static_cast<uint16_t>(u % kFullShade);
  }
  return taps;
}

void PictureScaler::Configure(Size rect, Size pre, const ShadeRamp& shades) {
  rect_ = {std::max(rect.w, 0), std::max(rect.h, 0)};
  across_ = Taps(rect_.w, kPictureWidth, std::max(pre.w, 1));
  down_ = Taps(rect_.h, kPictureHeight, std::max(pre.h, 1));
  coverage_.assign(static_cast<size_t>(rect_.w) * kPictureHeight, 0);
  shades_ = shades;
  drawn_ = false;
}

void PictureScaler::Cover(const Picture& video, int row) {
  const uint8_t* bits = video.data() + VideoRowOffset(row);
  auto lit = [bits](int x) { return (bits[x >> 3] >> (7 - (x & 7))) & 1; };
  uint16_t* cover = coverage_.data() + static_cast<size_t>(row) * rect_.w;
  for (const Tap& tap : across_)
    *cover++ = static_cast<uint16_t>(lit(tap.first) * (kFullShade - tap.weight) + lit(tap.second) * tap.weight);
}

void PictureScaler::DrawRow(const Tap& down, uint32_t* out) const {
  const uint16_t* a = coverage_.data() + static_cast<size_t>(down.first) * rect_.w;
  if (down.weight == 0) {
    for (int i = 0; i < rect_.w; ++i) out[i] = shades_[a[i]];
    return;
  }
  const uint16_t* b = coverage_.data() + static_cast<size_t>(down.second) * rect_.w;
  const uint32_t wb = down.weight, wa = kFullShade - wb;
  for (int i = 0; i < rect_.w; ++i) out[i] = shades_[(a[i] * wa + b[i] * wb + kFullShade / 2) / kFullShade];
}

void PictureScaler::Draw(const Picture& video, bool full, uint32_t* pixels, int pitch, std::vector<RowSpan>& spans) {
  spans.clear();
  full = full || !drawn_;
  std::array<bool, kPictureHeight> changed{};
  for (int y = 0; y < kPictureHeight; ++y) {
    const size_t at = VideoRowOffset(y);
    changed[static_cast<size_t>(y)] =
        full || std::memcmp(video.data() + at, last_.data() + at, kRowBytes) != 0;
    if (changed[static_cast<size_t>(y)]) Cover(video, y);
  }
  last_ = video;
  drawn_ = true;

  const uint32_t* previous = nullptr;  // the output row drawn last, and from what
  Tap previousTap{};
  for (int j = 0; j < rect_.h; ++j) {
    const Tap& tap = down_[static_cast<size_t>(j)];
    if (!changed[tap.first] && !(tap.weight != 0 && changed[tap.second])) continue;
    uint32_t* out = pixels + static_cast<ptrdiff_t>(j) * pitch;
    // Most rows repeat the one above (a picture row is several texels tall).
    if (previous != nullptr && previousTap.first == tap.first && previousTap.second == tap.second &&
        previousTap.weight == tap.weight)
      std::memcpy(out, previous, sizeof(uint32_t) * static_cast<size_t>(rect_.w));
    else
      DrawRow(tap, out);
    previous = out;
    previousTap = tap;
    if (!spans.empty() && spans.back().last == j)
      spans.back().last = j + 1;
    else
      spans.push_back({j, j + 1});
  }
}

}  // namespace zv::live
