// The host without window or devices: virtual time runs as fast as the
// processor allows, key bytes come from a script (an input log), and what
// the machine puts out goes to callbacks.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace zv {

class HeadlessHost : public Host {
 public:
  HeadlessHost() = default;
  explicit HeadlessHost(std::vector<KeyEvent> script) : script_(std::move(script)) {}
  // Key bytes from a source read as they are due (a long input log), in
  // stamp order; nothing: no more.
  explicit HeadlessHost(std::function<std::optional<KeyEvent>()> source) : source_(std::move(source)) {}

  // Queues a key byte; stamps must not go below those already queued.
  void AddKey(Cycle stamp, uint8_t byte) { script_.push_back({stamp, byte}); }

  std::optional<KeyEvent> PeekKey(Cycle now, Cycle limit) override;
  void PopKey() override;
  // The machine goes back over bytes it was given (a sync test): a script is
  // kept whole, a source's bytes for the last kKeptTicks ticks.
  void RewindKeys(uint64_t delivered) override;
  static constexpr uint64_t kKeptTicks = 128;
  // Ends the program (status 0) where virtual time would pass `stopAt`.
  void WaitUntil(Cycle when) override;
  bool DisplayPresent() override { return displayPresent; }
  void Speaker(const SpeakerEvent& event) override;
  void AfterTick(uint64_t tick) override;
  void Print(std::string_view text) override;
  [[noreturn]] void Fault(std::string_view what) override;

  bool displayPresent = true;  // false: the machine finds no video memory; the game says so and ends
  bool echoPrint = true;       // print DOS text to standard output
  std::string printed;         // everything printed, one line each
  std::vector<SpeakerEvent> speakerEvents;
  bool keepSpeakerEvents = false;
  std::function<void(const SpeakerEvent&)> onSpeaker;
  std::function<void(uint64_t)> onTick;
  // Where the run stops (an input log's end line), and whether it did.
  std::optional<Cycle> stopAt;
  bool stopped = false;

 private:
  std::vector<KeyEvent> script_;
  size_t next_ = 0;  // the next byte's number
  std::function<std::optional<KeyEvent>()> source_;
  std::optional<KeyEvent> sourced_;  // the source's next event, read ahead
  bool sourceDone_ = false;
  // A source's bytes delivered lately, the first being byte number keptFrom_.
  struct Delivered {
    KeyEvent event;
    Cycle at;
  };
  std::deque<Delivered> kept_;
  size_t keptFrom_ = 0;
  Cycle peekedAt_ = 0;
};

}  // namespace zv
