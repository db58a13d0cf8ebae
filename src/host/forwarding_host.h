// A host that wraps another and passes every call on to it; a wrapper
// overrides only what it changes (HostTap, SyncTest, the online host).
#pragma once

#include <cstdlib>

#include "machine/machine.h"

namespace zv {

class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& inner) : inner_(inner) {}

  std::optional<KeyEvent> PeekKey(Cycle now, Cycle limit) override { return inner_.PeekKey(now, limit); }
  void PopKey() override { inner_.PopKey(); }
  void RewindKeys(uint64_t delivered) override { inner_.RewindKeys(delivered); }
  void WaitUntil(Cycle when) override { inner_.WaitUntil(when); }
  void AtSpendPoint(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override {
    inner_.AtSpendPoint(video, now);
  }
  void AfterHandler(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override {
    inner_.AfterHandler(video, now);
  }
  bool QuitRequested() override { return inner_.QuitRequested(); }
  void Speaker(const SpeakerEvent& event) override { inner_.Speaker(event); }
  void AfterTick(uint64_t tick) override { inner_.AfterTick(tick); }
  bool DisplayPresent() override { return inner_.DisplayPresent(); }
  void VideoModeSet(uint8_t mode) override { inner_.VideoModeSet(mode); }
  void Print(std::string_view text) override { inner_.Print(text); }
  [[noreturn]] void Fault(std::string_view what) override {
    inner_.Fault(what);
    std::abort();  // a host whose Fault returned
  }

 protected:
  Host& inner_;
};

}  // namespace zv
