#include "host/headless_host.h"

#include "host/print_line.h"

#include <cstdio>

namespace zv {

std::optional<KeyEvent> HeadlessHost::PeekKey(Cycle now, Cycle limit) {
  if (source_ && !sourced_ && !sourceDone_) {
    sourced_ = source_();
    sourceDone_ = !sourced_;
  }
  const KeyEvent* next = source_ ? (sourced_ ? &*sourced_ : nullptr) : next_ < script_.size() ? &script_[next_] : nullptr;
  if (next == nullptr || next->stamp > limit) return std::nullopt;
  KeyEvent event = *next;
  if (event.stamp < now) event.stamp = now;  // a key queued late is delivered at once
  return event;
}

void HeadlessHost::WaitUntil(Cycle when) {
  if (stopAt && when > *stopAt) {
    stopped = true;
    throw ProgramEnd{0};
  }
}

void HeadlessHost::Speaker(const SpeakerEvent& event) {
  if (keepSpeakerEvents) speakerEvents.push_back(event);
  if (onSpeaker) onSpeaker(event);
}

void HeadlessHost::AfterTick(uint64_t tick) {
  if (onTick) onTick(tick);
}

void HeadlessHost::Print(std::string_view text) {
  printed.append(text);
  printed.push_back('\n');
  if (echoPrint) PrintLine(text);
}

void HeadlessHost::Fault(std::string_view what) { ReportFault(what); }

}  // namespace zv
