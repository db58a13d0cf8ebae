// Fuzz target: any bytes as the packets one side of an online game receives.
// The input is a run of chunks, each a two-byte length (little-endian) and
// that many bytes of packet. A packet the decoder takes must be written back
// as the same bytes; key packets go on into the lockstep of the left player
// as the right player's, and whatever it takes or refuses, the merged stream
// stays in stamp order, holds only bytes the two sides may send, and never
// runs past the horizons.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/net/lockstep.h"
#include "host/net/packet.h"

namespace {

using namespace zv;
using namespace zv::net;

[[noreturn]] void Fault(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "packet_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const KeySet left = SideKeys(KeyBindings, Role::Left);
  static const KeySet right = SideKeys(KeyBindings, Role::Right);
  Lockstep stream(Role::Left, 3 * kTickCycles, right);
  Cycle now = 0;
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    const std::vector<uint8_t> bytes(data + at, data + at + take);
    at += take;

    Packet packet;
    std::string error;
    if (!Decode(bytes, packet, error)) {
      if (error.empty()) Fault("a refusal without a reason");
      continue;
    }
    if (Encode(packet) != bytes) Fault("a packet that is written back differently");
    const Keys* keys = std::get_if<Keys>(&packet);
    if (keys == nullptr) continue;

    const Cycle before = stream.RemoteHorizon();
    const bool taken = stream.AcceptRemote(*keys, now, error);
    if (!taken && stream.RemoteHorizon() != before) Fault("a refused packet that moved the horizon");
    if (taken && stream.RemoteHorizon() < before) Fault("a horizon that went back");
    // The own side moves on a tick, and the machine takes what it may.
    now += kTickCycles;
    stream.AdvanceLocal(now);
    for (auto next = stream.Peek(now); next.answer == Lockstep::Answer::Key; next = stream.Peek(now)) {
      if (next.key.stamp > now) Fault("a key past the limit");
      stream.Pop();
    }
  }
  const std::vector<KeyEvent>& merged = stream.Merged();
  for (size_t i = 0; i < merged.size(); ++i) {
    if (!left[merged[i].byte] && !right[merged[i].byte]) Fault("a merged byte no side may send");
    if (merged[i].stamp >= stream.MergedHorizon()) Fault("a merged byte at or past the horizon");
    if (i > 0 && merged[i].stamp < merged[i - 1].stamp) Fault("a merged stream out of stamp order");
  }
  return 0;
}
