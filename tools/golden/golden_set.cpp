/*
 * Keeps recorded replays as references and checks later runs against them. Recording replays an
 * input log and turns each tick into a trace line and a PBM picture; their hashes go into a
 * plain-text digest, and the full contents go as tick-to-tick changes into a gzip file. Checking
 * needs the digest alone until a tick differs; then it stops the replay and decodes the gzip file
 * up to that tick to name the fields and write the pictures. The two files must come from the same
 * recording. Ticks count from 1 throughout, so tick n sits at index n - 1.
 */
#include "golden/golden_set.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/replay.h"
#include "program/program.h"
#include "state/keys.h"
#include "host/trace.h"
#include "machine/scancodes.h"

namespace zv::golden {

namespace {

namespace fs = std::filesystem;

// Both tags are looked for at the very start of a line in the .log file; LoadDefinition reads the
// tick limit after this one and feature names after the next.
constexpr std::string_view kTicksTag = "# golden-ticks:";
constexpr std::string_view kCoversTag = "# golden-covers:";
// DetailWriter::Raw writes this and DecodeDetail refuses a stream that starts otherwise, so a
// change of the format needs a new text here.
constexpr std::string_view kDetailMagic = "zorvanek-golden-detail 1\n";
// The leading '#' makes ParseDigest skip this line, and the newline at its end keeps tick 1 on a
// line of its own.
constexpr std::string_view kDigestHeader =
    "# zorvanek golden digest 1: tick, FNV-1a 64 of the trace line, FNV-1a 64 of the PBM picture\n";

// Always 16 digits, padded with zeros: 255 gives 00000000000000ff. ParseDigest reads back at most
// 16.
std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
  return buf;
}

// False only when the file cannot be opened; an empty file gives an empty text and true. Binary
// mode keeps the bytes as they are.
bool ReadText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// A failed open needs no test of its own: the stream is then already in its failed state and flush
// reports it. The flush also brings out errors that the buffer would hide until the destructor.
// Directories are not created here.
bool WriteText(const std::string& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out.flush()) {
    error = path + ": cannot write";
    return false;
  }
  return true;
}

// ---- What a run shows ----

constexpr uint8_t kLeftKeys[] = {scan::Q, scan::W, scan::E, scan::A, scan::S, scan::D, scan::Z, scan::X, scan::C};
constexpr uint8_t kRightKeys[] = {scan::KP7, scan::KP8, scan::KP9, scan::KP4, scan::KP5,
                                  scan::KP6, scan::KP1, scan::KP2, scan::KP3};

// Gathers the features a run shows by looking at the game once per tick. Several are changes from
// the tick before, so See needs the ticks in order and a fresh object for each run.
class FeatureWatch {
 public:
  void See(const Game& g) {
    const bool match = g.tickMode == TickMode::Match;
    if (match) {
      if (g.robotFlags & 1) found.insert("robot-left");
      if (g.robotFlags & 2) found.insert("robot-right");
      // Keys count as a human's only while the robot does not have that ship.
      if (!(g.robotFlags & 1) && AnyDown(g, kLeftKeys)) found.insert("human-left");
      if (!(g.robotFlags & 2) && AnyDown(g, kRightKeys)) found.insert("human-right");
      static const char* const kWorlds[] = {"open", "planet", "gravity", "planet+gravity"};
      // The low two bits pick the name: 0 is open, 1 planet, 2 gravity, 3 both. The mask keeps the
      // index inside the array.
      found.insert(kWorlds[g.worldFlags & 3]);
      if (g.hyperCounter[0] != 0 || g.hyperCounter[1] != 0) found.insert("hyperspace");
      if (g.paused & 1) found.insert("pause-match");
    } else if (g.tickMode == TickMode::Attract && (g.paused & 1)) {
      found.insert("pause-attract");
    }
    const unsigned scores = g.leftScore + g.rightScore;
    // The first tick has nothing before it. Without this test the initial member values would
    // count as a tick, and sound that is simply on would pass for a toggle.
    if (seen_) {
      // Only a rise of the sum counts, so scores set back to 0 are not taken for a destroyed ship.
      if (scores > scores_) {
        found.insert("ship-destroyed");
        // The destruction started between the last tick and this one.
        if (hyper_) found.insert("hyper-during-explosion");
      }
      if (g.soundEnabled != sound_) found.insert("sound-toggle");
      // Remembers the sum of the scores at the first tick of a match. If it is unchanged when the
      // next line sees match turn straight into attract, no ship was lost, so the match was broken
      // off: 0 at the start and 0 at the end counts, 0 and then 1 does not.
      if (match && mode_ != TickMode::Match) matchStartScores_ = scores;
      if (mode_ == TickMode::Match && g.tickMode == TickMode::Attract && scores == matchStartScores_)
        found.insert("f1-ends-match");
    }
    // These come last because the tests above need the values of the tick before.
    seen_ = true;
    mode_ = g.tickMode;
    scores_ = scores;
    sound_ = g.soundEnabled;
    hyper_ = match && (g.hyperCounter[0] != 0 || g.hyperCounter[1] != 0);
  }

  // Being a set, it holds a feature once however many ticks show it, and lists them in
  // alphabetical order. Record and Check add "program-end" themselves, since that is known only
  // from the replay's result.
  std::set<std::string> found;

 private:
  template <size_t N>
  static bool AnyDown(const Game& g, const uint8_t (&keys)[N]) {
    return std::any_of(keys, keys + N, [&](uint8_t k) { return KeyDown(g, k); });
  }

  bool seen_ = false;
  TickMode mode_ = TickMode::None;
  unsigned scores_ = 0, matchStartScores_ = 0;
  uint8_t sound_ = 0;
  bool hyper_ = false;
};

// ---- The detail stream: each tick as changes from the tick before ----
//
// A trace line is split into its numbers and the text between them. When the
// text is the same as the tick before, only the differences of the numbers
// are kept ('D'); otherwise the whole line ('L'). The picture is kept as the
// runs of bytes that differ from the picture before, exclusive-or-ed with it.

void PutVarint(std::string& out, uint64_t v) {
  // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
  // Values below 128 take one byte, which keeps small differences short.
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Moves pos past the number. Fails when the input ends inside it or when a tenth byte still says
// that more follow; ten bytes are enough for 64 bits.
bool GetVarint(std::string_view in, size_t& pos, uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos >= in.size()) return false;
    const auto b = static_cast<uint8_t>(in[pos++]);
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Folds the sign into the lowest bit so that small negative values stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// The text of a line with every number replaced by a NUL, and the numbers.
void SplitNumbers(const std::string& line, std::string& skeleton, std::vector<int64_t>& numbers) {
  skeleton.clear();
  numbers.clear();
  for (size_t i = 0; i < line.size();) {
    const bool minus = line[i] == '-' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]));
    if (!minus && !std::isdigit(static_cast<unsigned char>(line[i]))) {
      skeleton += line[i++];
      continue;
    }
    const size_t start = i;
    if (minus) ++i;
    // A number written with a leading zero or too many digits to round-trip stays text.
    size_t end = i;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    const std::string digits = line.substr(i, end - i);
    // At 18 digits a value stays below 10^18, so stoll cannot overflow, and neither can the
    // difference of two such numbers taken in DetailWriter::Add.
    if ((digits.size() > 1 && digits[0] == '0') || digits.size() > 18) {
      skeleton.append(line, start, end - start);
      i = end;
      continue;
    }
    const int64_t magnitude = std::stoll(digits);
    numbers.push_back(minus ? -magnitude : magnitude);
    skeleton += '\0';
    i = end;
  }
}

// Puts the numbers back in place of the NULs, in order. There must be at least as many numbers as
// NULs; DecodeDetail gets both from one SplitNumbers call and then changes the numbers only in
// place.
std::string JoinNumbers(const std::string& skeleton, const std::vector<int64_t>& numbers) {
  std::string line;
  size_t n = 0;
  for (const char c : skeleton) {
    if (c == '\0') {
      line += std::to_string(numbers[n++]);
    } else {
      line += c;
    }
  }
  return line;
}

// Builds the detail stream in memory. No tick numbers are stored, so Add must be called once for
// each tick, in order from the first: DecodeDetail finds a tick by counting records.
class DetailWriter {
 public:
  DetailWriter() = default;

  void Add(const std::string& line, const std::string& pbm) {
    SplitNumbers(line, skeleton_, numbers_);
    // The first tick has no predecessor and goes out whole. After "x=10 y=-3", the line "x=12
    // y=-3" has the same text, so it becomes 'D' and the differences 2 and 0, in bytes 04 00.
    if (haveLine_ && skeleton_ == prevSkeleton_ && numbers_.size() == prevNumbers_.size()) {
      lines_ += 'D';
      for (size_t i = 0; i < numbers_.size(); ++i) PutVarint(lines_, ZigZag(numbers_[i] - prevNumbers_[i]));
    } else {
      lines_ += 'L';
      PutVarint(lines_, line.size());
      lines_ += line;
    }
    // Makes this tick the previous one without copying. The old contents that come back do not
    // matter, as SplitNumbers clears both first.
    std::swap(skeleton_, prevSkeleton_);
    std::swap(numbers_, prevNumbers_);
    haveLine_ = true;

    // The first picture, or one of a new size, is compared with all zeros, which stores its bytes
    // unchanged. DecodeDetail starts from the same zeros.
    if (prevPbm_.size() != pbm.size()) prevPbm_.assign(pbm.size(), '\0');
    // Kept apart until the loop ends, because the number of runs has to be written before them.
    std::string runs;
    uint64_t count = 0;
    size_t last = 0;
    for (size_t i = 0; i < pbm.size();) {
      if (pbm[i] == prevPbm_[i]) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < pbm.size() && pbm[end] != prevPbm_[end]) ++end;
      // The gap counts from the end of the run before, not from the start of the picture.
      // Differences at bytes 2, 3 and 7 give gap 2 length 2, then gap 3 length 1.
      PutVarint(runs, i - last);
      PutVarint(runs, end - i);
      for (size_t k = i; k < end; ++k) runs += static_cast<char>(pbm[k] ^ prevPbm_[k]);
      ++count;
      last = i = end;
    }
    PutVarint(pictures_, pbm.size());
    PutVarint(pictures_, count);
    pictures_ += runs;
    prevPbm_ = pbm;
  }

  // The trace lines of all ticks first, then their pictures: each kind
  // compresses better next to its own kind.
  std::string Raw() const {
    std::string raw(kDetailMagic);
    // The length of the lines tells the decoder where the pictures begin.
    PutVarint(raw, lines_.size());
    return raw + lines_ + pictures_;
  }

 private:
  std::string lines_, pictures_;
  bool haveLine_ = false;
  std::string skeleton_, prevSkeleton_, prevPbm_;
  std::vector<int64_t> numbers_, prevNumbers_;
};

// Decodes the detail stream up to tick `tick`; gives that tick's line and picture.
bool DecodeDetail(std::string_view raw, uint64_t tick, std::string& line, std::string& pbm, std::string& error) {
  if (raw.substr(0, kDetailMagic.size()) != kDetailMagic) {
    error = "not a golden detail stream";
    return false;
  }
  size_t pos = kDetailMagic.size();
  uint64_t linesSize = 0;
  if (!GetVarint(raw, pos, linesSize) || linesSize > raw.size() - pos) {
    error = "the detail stream is cut short";
    return false;
  }
  const size_t linesEnd = pos + linesSize;
  // Two cursors move side by side, pos through the lines and pic through the pictures. Each record
  // builds on the one before, so a late tick can be reached only by decoding all the earlier ones.
  size_t pic = linesEnd;
  std::string skeleton;
  std::vector<int64_t> numbers;
  pbm.clear();
  for (uint64_t t = 1; t <= tick; ++t) {
    const auto bad = [&] {
      error = "the detail stream is cut short or damaged at tick " + std::to_string(t);
      return false;
    };
    if (pos >= raw.size()) return bad();
    const char kind = raw[pos++];
    uint64_t v = 0;
    // A 'D' with no whole line before it has nothing to add to, so it is treated as damage.
    if (kind == 'D' && !skeleton.empty()) {
      for (int64_t& n : numbers) {
        if (!GetVarint(raw, pos, v)) return bad();
        n += UnZigZag(v);
      }
      line = JoinNumbers(skeleton, numbers);
    } else if (kind == 'L') {
      if (!GetVarint(raw, pos, v) || v > raw.size() - pos) return bad();
      line = std::string(raw.substr(pos, v));
      pos += v;
      // Later 'D' records add to these numbers in this order. The split must therefore follow the
      // same rules as when the stream was written; changing SplitNumbers would make recorded
      // streams decode wrongly.
      SplitNumbers(line, skeleton, numbers);
    } else {
      return bad();
    }
    // A damaged record can run over into the pictures, which the tests against the end of raw do
    // not notice.
    if (pos > linesEnd) return bad();
    uint64_t size = 0, count = 0;
    // The limit of 1 MiB keeps a damaged size from asking for a huge buffer.
    if (!GetVarint(raw, pic, size) || !GetVarint(raw, pic, count) || size > (1u << 20)) return bad();
    if (pbm.size() != size) pbm.assign(size, '\0');
    size_t at = 0;
    for (uint64_t r = 0; r < count; ++r) {
      uint64_t gap = 0, len = 0;
      if (!GetVarint(raw, pic, gap) || !GetVarint(raw, pic, len)) return bad();
      // The order matters: once gap is known to fit, size - at - gap cannot wrap around below
      // zero.
      if (gap > size - at || len > size - at - gap || len > raw.size() - pic) return bad();
      at += gap;
      for (uint64_t k = 0; k < len; ++k) pbm[at++] ^= raw[pic++];
    }
  }
  return true;
}

bool WriteGzip(const std::string& path, const std::string& raw, std::string& error) {
  gzFile f = gzopen(path.c_str(), "wb9");
  if (f == nullptr) {
    error = path + ": cannot write";
    return false;
  }
  // The result of gzclose counts as much as that of gzwrite: zlib holds back compressed data until
  // the close, so a full disk may show only there.
  const bool wrote = gzwrite(f, raw.data(), static_cast<unsigned>(raw.size())) == static_cast<int>(raw.size());
  const bool closed = gzclose(f) == Z_OK;
  if (!wrote || !closed) {
    error = path + ": cannot write";
    return false;
  }
  return true;
}

// Only unpacks; whether the bytes are a detail stream is left to DecodeDetail, which tests the
// first line.
bool ReadGzip(const std::string& path, std::string& raw, std::string& error) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = path + ": cannot read";
    return false;
  }
  raw.clear();
  char buf[1 << 16];
  int got = 0;
  while ((got = gzread(f, buf, sizeof buf)) > 0) raw.append(buf, static_cast<size_t>(got));
  const bool failed = got < 0;
  gzclose(f);
  if (failed) {
    error = path + ": damaged gzip stream";
    return false;
  }
  return true;
}

// ---- The digest file ----

struct TickDigest {
  uint64_t trace = 0, picture = 0;
};

// What a digest file holds: entry i belongs to tick i + 1. The status has a meaning only if the
// program ended by itself; for a run cut off at its tick limit it is 0.
struct Digest {
  std::vector<TickDigest> ticks;
  bool ended = false;
  int status = 0;
};

// Gives "end 412 exit 0" or "end 6000 limit". It is both the last line of a digest and part of the
// messages, and ParseDigest must be able to read it back.
std::string EndText(uint64_t ticks, bool ended, int status) {
  return "end " + std::to_string(ticks) + (ended ? " exit " + std::to_string(status) : std::string(" limit"));
}

std::string FormatDigest(const Digest& d) {
  std::string out(kDigestHeader);
  // A line takes 35 characters besides its tick number, so 40 is enough up to five digits; beyond
  // that the string just grows.
  out.reserve(out.size() + d.ticks.size() * 40 + 32);
  for (size_t i = 0; i < d.ticks.size(); ++i)
    out += std::to_string(i + 1) + ' ' + Hex(d.ticks[i].trace) + ' ' + Hex(d.ticks[i].picture) + '\n';
  out += EndText(d.ticks.size(), d.ended, d.status) + '\n';
  return out;
}

// Appends to out, which must come in empty. Ticks have to run 1, 2, 3 without a gap, since Check
// looks them up by index, and the end line must agree with their count. After the end line only
// blank lines and comments may follow, so a digest cut short or joined with another is refused.
bool ParseDigest(const std::string& text, const std::string& path, Digest& out, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool end = false;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    const auto fail = [&] {
      error = path + ":" + std::to_string(lineNo) + ": not a digest line";
      return false;
    };
    if (end) return fail();
    unsigned long long tick = 0, a = 0, b = 0;
    char how[16] = {};
    int status = 0;
    // Two fields are enough, because "limit" has no status after it.
    if (std::sscanf(line.c_str(), "end %llu %15s %d", &tick, how, &status) >= 2) {
      if (tick != out.ticks.size()) return fail();
      out.ended = std::string_view(how) == "exit";
      out.status = out.ended ? status : 0;
      end = true;
    } else if (std::sscanf(line.c_str(), "%llu %16llx %16llx", &tick, &a, &b) == 3 && tick == out.ticks.size() + 1) {
      out.ticks.push_back({a, b});
    } else {
      return fail();
    }
  }
  if (!end) {
    error = path + ": no end line";
    return false;
  }
  return true;
}

// ---- Explaining a difference ----

int DifferingPixels(const std::string& a, const std::string& b) {
  int n = 0;
  // Starts behind the first 11 bytes, the header that XorPicture copies unchanged; both must
  // follow if its length changes. Each bit is a pixel. The cast to uint8_t matters where char is
  // signed: a lone difference in the top bit would otherwise extend to 25 set bits.
  for (size_t i = 11; i < std::min(a.size(), b.size()); ++i)
    n += std::popcount(static_cast<unsigned>(static_cast<uint8_t>(a[i] ^ b[i])));
  return n;
}

// Lit (white) where the two pictures differ.
std::string XorPicture(const std::string& a, const std::string& b) {
  std::string out = a.substr(0, 11);
  // In a PBM a 1 is black, so the exclusive-or is inverted: equal pixels come out black, differing
  // ones white.
  for (size_t i = 11; i < std::min(a.size(), b.size()); ++i) out += static_cast<char>(~(a[i] ^ b[i]));
  return out;
}

// Pairs the fields by position, not by name. If a field was added or removed, those after it are
// shown with both names, as expected/actual.
std::string FieldDifferences(const std::string& expected, const std::string& actual) {
  const auto e = TraceFields(expected), a = TraceFields(actual);
  std::string out;
  int shown = 0, total = 0;
  for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const std::string en = i < e.size() ? e[i].first : "(none)", ev = i < e.size() ? e[i].second : "(none)";
    const std::string an = i < a.size() ? a[i].first : "(none)", av = i < a.size() ? a[i].second : "(none)";
    if (en == an && ev == av) continue;
    ++total;
    if (shown++ < 24) out += "\n    " + (en == an ? en : en + "/" + an) + ": expected " + ev + ", got " + av;
  }
  if (total > shown) out += "\n    ... and " + std::to_string(total - 24) + " more";
  return total == 0 ? std::string("\n    (no field differs)") : out;
}

}  // namespace

// The names a covers line may use. They must match the strings FeatureWatch inserts, letter for
// letter, or a golden asking for one could never be satisfied.
const std::vector<std::string>& FeatureNames() {
  static const std::vector<std::string> names = {
      "robot-left",     "robot-right", "human-left",     "human-right",  "open",
      "planet",         "gravity",     "planet+gravity", "hyperspace",   "hyper-during-explosion",
      "ship-destroyed", "pause-match", "pause-attract",  "sound-toggle", "f1-ends-match",
      "program-end"};
  return names;
}

std::vector<std::string> ListGoldens(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a directory that cannot be opened gives an empty list instead of an
  // exception. Every .log file in it counts as a golden.
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".log") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool LoadDefinition(const std::string& dir, const std::string& name, Definition& out, std::string& error) {
  const std::string path = dir + "/" + name + ".log";
  Definition def;
  def.name = name;
  if (!ReadInputLog(path, def.log, error)) return false;
  std::string text;
  // A second reading, for the tag lines. If it fails, the text stays empty and the missing tick
  // count is reported below.
  ReadText(path, text);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(kTicksTag, 0) == 0) {
      // Gives 0 when no number follows, which the test after the loop treats like a missing line.
      def.ticks = std::strtoull(line.c_str() + kTicksTag.size(), nullptr, 10);
    } else if (line.rfind(kCoversTag, 0) == 0) {
      std::istringstream words(line.substr(kCoversTag.size()));
      for (std::string w; words >> w;) {
        // Refusing unknown names here reports a misspelt feature as such, not later as one the run
        // fails to show.
        if (std::find(FeatureNames().begin(), FeatureNames().end(), w) == FeatureNames().end()) {
          error = path + ": unknown feature \"" + w + "\" in " + std::string(kCoversTag);
          return false;
        }
        def.covers.push_back(w);
      }
    }
  }
  // Out is filled only after this last test, so a failed load leaves the caller's definition as it
  // was.
  if (def.ticks == 0) {
    error = path + ": no \"" + std::string(kTicksTag) + " N\" line";
    return false;
  }
  out = std::move(def);
  return true;
}

bool Record(const Definition& def, const std::string& dir, std::string& summary, std::string& error) {
  Digest digest;
  DetailWriter detail;
  FeatureWatch features;
  const ReplayResult result = Replay(def.log, def.ticks, [&](uint64_t tick, const Game& g, const VideoMemory& video) {
    const std::string line = TraceLine(g, tick);
    const std::string pbm = PictureAsPbm(video);
    digest.ticks.push_back({Fnv1a64(line), Fnv1a64(pbm)});
    detail.Add(line, pbm);
    features.See(g);
  });
  if (result.ended) features.found.insert("program-end");
  digest.ended = result.ended;
  digest.status = result.status;

  std::string missing;
  for (const std::string& c : def.covers)
    if (!features.found.count(c)) missing += " " + c;
  std::string shown;
  for (const std::string& f : features.found) shown += " " + f;
  // Tested before anything is written, so a run that lacks a promised feature leaves the existing
  // digest and detail files alone.
  if (!missing.empty()) {
    error = def.name + ": the run does not show" + missing + " (it shows" + shown + ")";
    return false;
  }
  const std::string base = dir + "/" + def.name;
  if (!WriteText(base + ".digest", FormatDigest(digest), error)) return false;
  if (!WriteGzip(base + ".detail.gz", detail.Raw(), error)) return false;
  summary = def.name + ": " + EndText(result.ticks, result.ended, result.status) + "; shows" + shown;
  return true;
}

CheckResult Check(const Definition& def, const std::string& dir, const std::string& outDir, int syncTest) {
  CheckResult check;
  const std::string base = dir + "/" + def.name;
  std::string text, error;
  Digest expected;
  if (!ReadText(base + ".digest", text)) {
    check.message = base + ".digest: cannot read";
    return check;
  }
  if (!ParseDigest(text, base + ".digest", expected, error)) {
    check.message = error;
    return check;
  }

  FeatureWatch features;
  uint64_t badTick = 0;
  std::string actualLine, actualPbm;
  const ReplayResult result = Replay(
      def.log, def.ticks,
      [&](uint64_t tick, const Game& g, const VideoMemory& video) {
        std::string line = TraceLine(g, tick);
        std::string pbm = PictureAsPbm(video);
        features.See(g);
        check.ticks = tick;
        // The size test comes first to keep the index in range; a run that outlasts the golden
        // thus also counts as differing.
        if (tick <= expected.ticks.size() && Fnv1a64(line) == expected.ticks[tick - 1].trace &&
            Fnv1a64(pbm) == expected.ticks[tick - 1].picture)
          return;
        badTick = tick;
        actualLine = std::move(line);
        actualPbm = std::move(pbm);
        // Stops at the first difference, since later ones may only follow from it. A badTick of 0
        // means that none was found.
        throw StopReplay{};
      },
      syncTest);
  if (result.ended) features.found.insert("program-end");

  const std::string head = "golden " + def.name + ": ";
  check.rollbacks = result.rollbacks;
  check.ticksRerun = result.ticksRerun;
  // A difference between a run and its own repetition is reported before any difference from the
  // golden.
  if (!result.mismatch.empty()) {
    check.message = head + result.mismatch;
    return check;
  }
  if (badTick == 0) {
    // All ticks seen agree, but the run may still have stopped early or ended in another way.
    if (result.ticks != expected.ticks.size() || result.ended != expected.ended || result.status != expected.status) {
      check.message = head + "the run gives " + EndText(result.ticks, result.ended, result.status) + ", the golden " +
                      EndText(expected.ticks.size(), expected.ended, expected.status);
      return check;
    }
    std::string missing;
    // Can fail with all hashes equal, for instance when the covers line was changed after the
    // recording.
    for (const std::string& c : def.covers)
      if (!features.found.count(c)) missing += " " + c;
    if (!missing.empty()) {
      check.message = head + "the same ticks, but the run no longer shows" + missing;
      return check;
    }
    check.ok = true;
    return check;
  }

  // Has to return here: the golden has no entry for this tick to compare with.
  if (badTick > expected.ticks.size()) {
    check.message = head + "the run goes on to tick " + std::to_string(badTick) + ", the golden " +
                    EndText(expected.ticks.size(), expected.ended, expected.status);
    return check;
  }

  std::ostringstream msg;
  const TickDigest& want = expected.ticks[badTick - 1];
  msg << head << "tick " << badTick << " is the first that differs ("
      << (Fnv1a64(actualLine) != want.trace ? "trace" : "")
      << (Fnv1a64(actualLine) != want.trace && Fnv1a64(actualPbm) != want.picture ? " and " : "")
      << (Fnv1a64(actualPbm) != want.picture ? "picture" : "") << ")";
  std::string raw, expectedLine, expectedPbm;
  // The detail is hashed against the digest before it is used. If it came from another recording,
  // the fields and pictures shown would explain the wrong run.
  if (!ReadGzip(base + ".detail.gz", raw, error) || !DecodeDetail(raw, badTick, expectedLine, expectedPbm, error)) {
    msg << "\n  no detail to explain it: " << error;
  } else if (Fnv1a64(expectedLine) != want.trace || Fnv1a64(expectedPbm) != want.picture) {
    msg << "\n  no detail to explain it: " << base << ".detail.gz is out of step with the digest (regenerate both)";
  } else {
    if (Fnv1a64(actualLine) != want.trace)
      msg << "\n  trace fields that differ:" << FieldDifferences(expectedLine, actualLine);
    const std::string out = outDir + "/" + def.name;
    std::error_code ec;
    // The error code is not looked at, because a directory that could not be made shows up as a
    // failed write just below.
    fs::create_directories(out, ec);
    const std::string stem = out + "/tick-" + std::to_string(badTick);
    std::string werr;
    if (WriteText(stem + "-expected.pbm", expectedPbm, werr) && WriteText(stem + "-actual.pbm", actualPbm, werr) &&
        WriteText(stem + "-xor.pbm", XorPicture(expectedPbm, actualPbm), werr)) {
      msg << "\n  " << DifferingPixels(expectedPbm, actualPbm)
          << " pixels differ; pictures (the xor lit where they differ): " << stem << "-{expected,actual,xor}.pbm";
    } else {
      msg << "\n  " << werr;
    }
  }
  check.message = msg.str();
  return check;
}

}  // namespace zv::golden
