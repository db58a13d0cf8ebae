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
    const int64_t u =
        std::clamp<int64_t>((2 * i + 1) * texels * kFullShade / (2 * static_cast<int64_t>(out)) - kFullShade / 2, 0,
                            (texels - 1) * kFullShade);
    const int64_t texel = u / kFullShade;
    Tap& tap = taps[static_cast<size_t>(i)];
    tap.first = static_cast<uint16_t>(texel / pre);
    tap.second = static_cast<uint16_t>(std::min(texel + 1, texels - 1) / pre);
    tap.weight = tap.first == tap.second ? 0 : static_cast<uint16_t>(u % kFullShade);
  }
  return taps;
}

namespace {

// Changed bytes this close together are one span: each span costs a
// rectangle sent to the display, and a rectangle has a cost of its own.
constexpr int kJoinGap = 4;
// A row changed in more than this many of its bytes is drawn whole.
constexpr int kMostOfRow = kRowBytes / 2;

}  // namespace

void PictureScaler::Configure(Size rect, Size pre, const ShadeRamp& shades) {
  rect_ = {std::max(rect.w, 0), std::max(rect.h, 0)};
  across_ = Taps(rect_.w, kPictureWidth, std::max(pre.w, 1));
  down_ = Taps(rect_.h, kPictureHeight, std::max(pre.h, 1));
  coverage_.assign(static_cast<size_t>(rect_.w) * kPictureHeight, 0);
  shades_ = shades;
  drawn_ = false;

  // The columns each byte shows: those taking from one of its pixels.
  byteColumns_.fill({});
  std::array<bool, kRowBytes> seen{};
  for (int i = 0; i < rect_.w; ++i) {
    const Tap& tap = across_[static_cast<size_t>(i)];
    for (const int x : {static_cast<int>(tap.first), tap.weight != 0 ? static_cast<int>(tap.second) : -1}) {
      if (x < 0) continue;
      Columns& c = byteColumns_[static_cast<size_t>(x >> 3)];
      if (!seen[static_cast<size_t>(x >> 3)]) c = {i, i};
      seen[static_cast<size_t>(x >> 3)] = true;
      c.from = std::min(c.from, i);
      c.to = std::max(c.to, i + 1);
    }
  }
  // A byte that no column shows (a strong reduction) sits where its
  // neighbours meet, drawing nothing.
  for (size_t b = 0; b < kRowBytes; ++b)
    if (!seen[b]) byteColumns_[b] = b == 0 ? Columns{} : Columns{byteColumns_[b - 1].to, byteColumns_[b - 1].to};

  // Every weight 0 and each byte the same run of its pixels: a table.
  byteWidth_ = 0;
  byteCoverage_.clear();
  const int width = rect_.w / kRowBytes;
  bool uniform = width > 0 && rect_.w % kRowBytes == 0;
  for (int i = 0; uniform && i < rect_.w; ++i) {
    const Tap& tap = across_[static_cast<size_t>(i)];
    const Tap& pattern = across_[static_cast<size_t>(i % width)];
    uniform = tap.weight == 0 && pattern.first < 8 && tap.first == (i / width) * 8 + pattern.first;
  }
  if (uniform) {
    byteWidth_ = width;
    byteCoverage_.resize(static_cast<size_t>(256 * width));
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < width; ++k)
        byteCoverage_[static_cast<size_t>(v * width + k)] =
            static_cast<uint16_t>(((v >> (7 - across_[static_cast<size_t>(k)].first)) & 1) * kFullShade);
  }
}

void PictureScaler::Cover(const Picture& video, int row, int fromByte, int toByte) {
  const uint8_t* bits = video.data() + VideoRowOffset(row);
  uint16_t* cover = coverage_.data() + static_cast<size_t>(row) * rect_.w;
  if (byteWidth_ > 0) {
    const size_t width = static_cast<size_t>(byteWidth_);
    for (int b = fromByte; b < toByte; ++b)
      std::memcpy(cover + static_cast<size_t>(b) * width, byteCoverage_.data() + bits[b] * width,
                  sizeof(uint16_t) * width);
    return;
  }
  auto lit = [bits](int x) { return (bits[x >> 3] >> (7 - (x & 7))) & 1; };
  const int from = byteColumns_[static_cast<size_t>(fromByte)].from;
  const int to = byteColumns_[static_cast<size_t>(toByte - 1)].to;
  for (int i = from; i < to; ++i) {
    const Tap& tap = across_[static_cast<size_t>(i)];
    cover[i] = static_cast<uint16_t>(lit(tap.first) * (kFullShade - tap.weight) + lit(tap.second) * tap.weight);
  }
}

// Finds the spans of picture row `row` that changed since the last picture,
// brings their coverage up to date and keeps their columns in changed_.
void PictureScaler::FindChanges(const Picture& video, int row) {
  std::vector<Columns>& columns = changed_[static_cast<size_t>(row)];
  columns.clear();
  const size_t at = VideoRowOffset(row);
  const uint8_t* now = video.data() + at;
  const uint8_t* was = last_.data() + at;
  if (std::memcmp(now, was, kRowBytes) == 0) return;  // most rows, most frames
  std::array<std::pair<int, int>, kRowBytes> spans;
  size_t count = 0;
  int changedBytes = 0;
  for (int b = 0; b < kRowBytes; ++b) {
    if (now[b] == was[b]) continue;
    ++changedBytes;
    if (count > 0 && b - spans[count - 1].second <= kJoinGap)
      spans[count - 1].second = b + 1;
    else
      spans[count++] = {b, b + 1};
  }
  if (changedBytes > kMostOfRow) {
    spans[0] = {0, kRowBytes};
    count = 1;
  }
  for (size_t k = 0; k < count; ++k) {
    const auto [fromByte, toByte] = spans[k];
    Cover(video, row, fromByte, toByte);
    const Columns c{byteColumns_[static_cast<size_t>(fromByte)].from, byteColumns_[static_cast<size_t>(toByte - 1)].to};
    if (c.from >= c.to) continue;
    if (!columns.empty() && columns.back().to >= c.from)
      columns.back().to = std::max(columns.back().to, c.to);
    else
      columns.push_back(c);
  }
}

void PictureScaler::Unite(const std::vector<Columns>& a, const std::vector<Columns>& b, std::vector<Columns>& out) {
  out.clear();
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const Columns next = j == b.size() || (i < a.size() && a[i].from <= b[j].from) ? a[i++] : b[j++];
    if (!out.empty() && out.back().to >= next.from)
      out.back().to = std::max(out.back().to, next.to);
    else
      out.push_back(next);
  }
}

void PictureScaler::DrawRow(const Tap& down, uint32_t* out, Columns columns) const {
  const uint16_t* a = coverage_.data() + static_cast<size_t>(down.first) * rect_.w;
  if (down.weight == 0) {
    for (int i = columns.from; i < columns.to; ++i) out[i] = shades_[a[i]];
    return;
  }
  const uint16_t* b = coverage_.data() + static_cast<size_t>(down.second) * rect_.w;
  const uint32_t wb = down.weight, wa = kFullShade - wb;
  for (int i = columns.from; i < columns.to; ++i)
    out[i] = shades_[(a[i] * wa + b[i] * wb + kFullShade / 2) / kFullShade];
}

void PictureScaler::Draw(const Picture& video, bool full, uint32_t* pixels, int pitch, std::vector<DrawnRect>& rects) {
  rects.clear();
  full = full || !drawn_;
  if (full) {
    // Everything, as a row that changed whole.
    for (int y = 0; y < kPictureHeight; ++y) {
      Cover(video, y, 0, kRowBytes);
      changed_[static_cast<size_t>(y)].assign(1, {0, rect_.w});
    }
  } else {
    for (int y = 0; y < kPictureHeight; ++y) FindChanges(video, y);
  }
  last_ = video;
  drawn_ = true;
  if (rect_.w == 0) return;

  // The output row drawn last, from what and where, and its rectangles.
  const uint32_t* previous = nullptr;
  int previousRow = -1;
  Tap previousTap{};
  previousColumns_.clear();
  size_t previousRects = 0;
  for (int j = 0; j < rect_.h; ++j) {
    const Tap& tap = down_[static_cast<size_t>(j)];
    const std::vector<Columns>& upper = changed_[tap.first];
    if (tap.weight != 0 && tap.second != tap.first)
      Unite(upper, changed_[tap.second], rowColumns_);
    else
      rowColumns_ = upper;
    if (rowColumns_.empty()) continue;
    uint32_t* out = pixels + static_cast<ptrdiff_t>(j) * pitch;
    const bool same = previousRow == j - 1 && rowColumns_ == previousColumns_;
    // Most rows repeat the one above (a picture row is several texels tall).
    if (same && previousTap == tap) {
      for (const Columns c : rowColumns_)
        std::memcpy(out + c.from, previous + c.from, sizeof(uint32_t) * static_cast<size_t>(c.to - c.from));
    } else {
      for (const Columns c : rowColumns_) DrawRow(tap, out, c);
    }
    if (same) {
      for (size_t k = rects.size() - previousRects; k < rects.size(); ++k) ++rects[k].h;
    } else {
      for (const Columns c : rowColumns_) rects.push_back({c.from, j, c.to - c.from, 1});
      previousRects = rowColumns_.size();
      std::swap(previousColumns_, rowColumns_);
    }
    previous = out;
    previousRow = j;
    previousTap = tap;
  }
}

}  // namespace zv::live
