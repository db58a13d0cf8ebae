// A host that passes everything on to another and adds an after-tick hook:
// how a window run writes the same per-tick outputs as a headless one.
#pragma once

#include <functional>

#include "machine/machine.h"

namespace zv {

class HostTap : public Host {
 public:
  HostTap(Host& inner, std::function<void(uint64_t)> afterTick) : inner_(inner), afterTick_(std::move(afterTick)) {}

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
  void AfterTick(uint64_t tick) override {
    inner_.AfterTick(tick);
    afterTick_(tick);
  }
  bool DisplayPresent() override { return inner_.DisplayPresent(); }
  void VideoModeSet(uint8_t mode) override { inner_.VideoModeSet(mode); }
  void Print(std::string_view text) override { inner_.Print(text); }

 private:
  Host& inner_;
  std::function<void(uint64_t)> afterTick_;
};

}  // namespace zv
