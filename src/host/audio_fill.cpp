#include "host/audio_fill.h"

namespace zv {

void AudioFill::Fill(Cycle now, std::span<const SpeakerEvent> events, int16_t* out, size_t count,
                     AudioFillWatch* watch) {
  const uint64_t pos = synth_.SamplesRendered();
  const int64_t offset = follower_.Update(pos, now);
  // Anything before this was drawn already, or is too close to be drawn whole.
  const Cycle drawn = SpeakerSynth::CycleOfSample(pos + SpeakerSynth::kStepWidth / 2, rate_);
  for (SpeakerEvent e : events) {
    const Cycle stamp = e.stamp;
    const int64_t at = static_cast<int64_t>(stamp) + offset;
    e.stamp = at > 0 ? static_cast<Cycle>(at) : 0;
    const bool late = e.stamp < drawn;
    if (late) ++late_;
    synth_.Push(e);
    if (watch != nullptr) watch->Placed(stamp, e.stamp, late);
  }
  if (watch != nullptr) watch->Filled(pos, now, offset);
  synth_.Render(out, count);
}

}  // namespace zv
