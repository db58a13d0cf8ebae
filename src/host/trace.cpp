/*
 * Turns the machine's state into one line of JSON, reads such a line back into flat path and value
 * pairs, and packs display memory into a PBM picture. TraceLine drives JsonLine, which holds just
 * the text so far and a flag for whether the next item needs a comma. The digests hash the
 * returned text itself, so a change to a field's name, order or number format changes the digest
 * too.
 */
#include "host/trace.h"

#include "machine/display.h"

namespace zv {

namespace {

// Builds JSON by appending, with no check of nesting: an Open needs its Close and a BeginObject
// its EndObject. One flag serves all depths, because closing a level leaves an item behind in the
// level around it, so first_ is simply false again.
class JsonLine {
 public:
  void Field(const char* name, long long value) {
    Name(name);
    out_ += std::to_string(value);
  }
  template <typename T, size_t N>
  void Array(const char* name, const std::array<T, N>& values) {
    Name(name);
    out_ += '[';
    for (size_t i = 0; i < N; ++i) {
      if (i != 0) out_ += ',';
      // Widened so that all element types share one to_string overload; an unsigned 64-bit value
      // of 2^63 or more prints as negative.
      out_ += std::to_string(static_cast<long long>(values[i]));
    }
    out_ += ']';
  }
  // The value goes out unescaped, so it must hold no quote, backslash or control character; the
  // names from ModeName qualify.
  void Text(const char* name, const char* value) {
    Name(name);
    out_ += '"';
    out_ += value;
    out_ += '"';
  }
  void Open(const char* name) {
    Name(name);
    out_ += '[';
    first_ = true;
  }
  void Close() {
    out_ += ']';
    first_ = false;
  }
  void BeginObject() {
    if (!first_) out_ += ',';
    out_ += '{';
    first_ = true;
  }
  void EndObject() {
    out_ += '}';
    first_ = false;
  }
  std::string Take() { return std::move(out_); }

 private:
  void Name(const char* name) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
  }
  std::string out_;
  bool first_ = true;
};

const char* ModeName(TickMode mode) {
  switch (mode) {
    case TickMode::Attract: return "attract";
    case TickMode::Match: return "match";
    case TickMode::None: break;
  }
  return "none";
}

}  // namespace

std::string TraceLine(const State& s, uint64_t tick) {
  JsonLine j;
  j.BeginObject();
  j.Field("tick", static_cast<long long>(tick));
  j.Text("mode", ModeName(s.tickMode));
  j.Field("passes", static_cast<long long>(s.passes));
  j.Field("tickCount", s.tickCount);
  j.Field("planetFrame", s.planetFrame);
  j.Field("leftScore", s.leftScore);
  j.Field("rightScore", s.rightScore);
  j.Field("robotFlags", s.robotFlags);
  j.Field("worldFlags", s.worldFlags);
  j.Field("paused", s.paused);
  j.Field("soundEnabled", s.soundEnabled);
  j.Field("keyLatches", s.keyLatches);
  j.Field("soundRequest", s.soundRequest);
  j.Field("soundTimer", s.soundTimer);
  j.Field("indicatorBits", s.indicatorBits);
  j.Array("hyperCounter", s.hyperCounter);
  j.Array("rng", s.rng.s);
  j.Open("slots");
  const ObjectTable& o = s.objects;
  for (int i = 0; i < kSlots; ++i) {
    j.BeginObject();
    j.Field("state", o.state[i]);
    j.Field("x", o.x[i]);
    j.Field("y", o.y[i]);
    j.Field("xFrac", o.xFrac[i]);
    j.Field("yFrac", o.yFrac[i]);
    j.Field("vx", o.vx[i]);
    j.Field("vxFrac", o.vxFrac[i]);
    j.Field("vy", o.vy[i]);
    j.Field("vyFrac", o.vyFrac[i]);
    j.Field("dir", o.dir[i]);
    j.Field("drawn", o.drawn[i]);
    j.Field("redraw", o.redraw[i]);
    j.Field("drawnX", o.drawnX[i]);
    j.Field("drawnY", o.drawnY[i]);
    j.Field("drawnDir", o.drawnDir[i]);
    j.Field("turnRate", o.turnRate[i]);
    j.Field("controls", o.controls[i]);
    j.Field("latches", o.latches[i]);
    j.Field("shield", o.shield[i]);
    j.Field("energy", o.energy[i]);
    j.Field("blastTimer", o.blastTimer[i]);
    j.Field("phaserTimer", o.phaserTimer[i]);
    j.Field("beamLength", o.beamLength[i]);
    j.Field("beamX", o.beamX[i]);
    j.Field("beamY", o.beamY[i]);
    j.Field("beamDir", o.beamDir[i]);
    j.EndObject();
  }
  j.Close();
  j.EndObject();
  return j.Take();
}

// Rows are found through VideoRowOffset, since PBM wants them top to bottom however display memory
// orders them. Each byte is inverted, so 0x81 is written as 0x7E. The fixed header is right only
// while kRowBytes is 80 and kScreenHeight is 200.
std::string PictureAsPbm(const std::array<uint8_t, kVideoBytes>& video) {
  std::string out = "P4\n640 200\n";
  out.reserve(out.size() + kScreenHeight * kRowBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    const int row = VideoRowOffset(y);
    for (int b = 0; b < kRowBytes; ++b) out += static_cast<char>(~video[static_cast<size_t>(row + b)]);
  }
  return out;
}

// Walks the line once, with pos shared by the recursive calls, and adds one pair per number or
// string in the order they stand. In {"slots":[{"state":0,"x":320}]} the path grows from slots to
// slots[0] to slots[0].x. Text that breaks off early gives what could be read, not an error.
std::vector<std::pair<std::string, std::string>> TraceFields(const std::string& line) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t pos = 0;
  // A small reader of the trace's JSON: objects, arrays, numbers and strings.
  struct Reader {
    const std::string& s;
    size_t& pos;
    std::vector<std::pair<std::string, std::string>>& out;
    void Value(const std::string& path) {
      if (pos >= s.size()) return;
      if (s[pos] == '{') {
        ++pos;
        while (pos < s.size() && s[pos] != '}') {
          const size_t before = pos;
          if (s[pos] == ',') ++pos;
          const std::string key = String();
          if (pos < s.size() && s[pos] == ':') ++pos;
          Value(path.empty() ? key : path + "." + key);
          if (pos == before) ++pos;  // damaged text: step over it
        }
        ++pos;
      } else if (s[pos] == '[') {
        ++pos;
        for (int i = 0; pos < s.size() && s[pos] != ']'; ++i) {
          const size_t before = pos;
          if (s[pos] == ',') ++pos;
          Value(path + "[" + std::to_string(i) + "]");
          if (pos == before) ++pos;
        }
        ++pos;
      } else if (s[pos] == '"') {
        // The quotes stay on, so the text "7" and the number 7 remain distinct.
        out.emplace_back(path, "\"" + String() + "\"");
      } else {
        const size_t start = pos;
        while (pos < s.size() && s[pos] != ',' && s[pos] != '}' && s[pos] != ']') ++pos;
        out.emplace_back(path, s.substr(start, pos - start));
      }
    }
    std::string String() {
      if (pos >= s.size() || s[pos] != '"') return {};
      const size_t end = s.find('"', pos + 1);
      const size_t stop = end == std::string::npos ? s.size() : end;
      std::string v = s.substr(pos + 1, stop - pos - 1);
      pos = stop + 1;
      return v;
    }
  } reader{line, pos, fields};
  reader.Value("");
  return fields;
}

uint64_t Fnv1a64(std::string_view bytes, uint64_t hash) {
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0x80 would without the cast also flip the upper 56 bits
    // of the hash.
    hash ^= static_cast<uint8_t>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

uint64_t TraceDigest(const State& s, uint64_t tick) { return Fnv1a64(TraceLine(s, tick)); }

uint64_t PictureDigest(const std::array<uint8_t, kVideoBytes>& video) { return Fnv1a64(PictureAsPbm(video)); }

}  // namespace zv
