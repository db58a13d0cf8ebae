#include "machine/machine.h"

namespace zv {

Machine::Machine(Host& host, uint32_t timeOfDay) : host_(host), timeOfDay_(timeOfDay % kTimeOfDayWrap) {}

void Machine::Spend(Cycle cycles) { SpendUntil(now_ + cycles); }

void Machine::SpendUntil(Cycle when) {
  // Spending time with interrupts masked would deliver no tick: a fault of
  // the program, never of its input.
  if (!interruptsEnabled_ || inHandler_) host_.Fault("time spent with interrupts masked");
  host_.AtSpendPoint(video, now_);
  if (host_.QuitRequested()) Jump(Entry::Shutdown);
  while (true) {
    const Cycle nextTick = TickStamp(ticks_ + 1);
    const Cycle limit = nextTick < when ? nextTick : when;
    // A key stamped with the tick's own stamp waits for the tick.
    if (auto key = host_.PeekKey(now_, limit); key && key->stamp < nextTick) {
      host_.PopKey();
      if (key->stamp > now_) {
        host_.WaitUntil(key->stamp);
        now_ = key->stamp;
      }
      if (recordKeys) recorded.push_back({now_, key->byte});
      scanByte_ = key->byte;
      if (keyHandler_ != nullptr) RunHandler(keyHandler_, keyContext_);
      if (host_.QuitRequested()) Jump(Entry::Shutdown);
      continue;
    }
    if (nextTick > when) break;
    host_.WaitUntil(nextTick);
    now_ = nextTick;
    DeliverTick();
    // A closed window ends the program from any screen, also in a long delay.
    if (host_.QuitRequested()) Jump(Entry::Shutdown);
  }
  if (when > now_) {
    host_.WaitUntil(when);
    now_ = when;
  }
}

void Machine::SpendToNextPass() {
  const Cycle tick = now_ / kTickCycles;
  const Cycle into = now_ % kTickCycles;
  const Cycle k = static_cast<Cycle>(passesPerTick < 1 ? 1 : passesPerTick);
  // The smallest j with floor(j * P / K) > into.
  const Cycle j = ((into + 1) * k + kTickCycles - 1) / kTickCycles;
  const Cycle next = j >= k ? TickStamp(tick + 1) : tick * kTickCycles + j * kTickCycles / k;
  SpendUntil(next);
}

void Machine::DeliverTick() {
  ++ticks_;
  try {
    if (tickHandler_ != nullptr) RunHandler(tickHandler_, tickContext_);
  } catch (const ModeJump&) {
    host_.AfterTick(ticks_);
    throw;
  }
  host_.AfterTick(ticks_);
}

void Machine::RunHandler(Handler handler, void* context) {
  // A handler runs with interrupts masked. When it jumps to a mode entry the
  // flag stays masked, as the entry expects; the running flag is cleared in
  // every case.
  struct Running {
    Machine& m;
    explicit Running(Machine& machine) : m(machine) {
      m.inHandler_ = true;
      m.interruptsEnabled_ = false;
    }
    ~Running() { m.inHandler_ = false; }
  } running(*this);
  handler(context);
  interruptsEnabled_ = true;
  host_.AfterHandler(video, now_);
}

void Machine::SaveInterruptVectors() { vectorsTaken_ = true; }

void Machine::SetTickHandler(Handler handler, void* context) {
  InterruptGuard guard(*this);
  tickHandler_ = handler;
  tickContext_ = context;
}

void Machine::SetKeyHandler(Handler handler, void* context) {
  InterruptGuard guard(*this);
  keyHandler_ = handler;
  keyContext_ = context;
}

void Machine::RestoreInterruptVectors() {
  DisableInterrupts();
  tickHandler_ = nullptr;
  tickContext_ = nullptr;
  SetTickDivisor(0);
  keyHandler_ = nullptr;
  keyContext_ = nullptr;
  vectorsTaken_ = false;
  EnableInterrupts();
}

void Machine::SetVideoMode(uint8_t mode) {
  videoMode_ = mode;
  video.fill(0);
  host_.VideoModeSet(mode);
}

bool Machine::ProbeVideoMemory() { return host_.DisplayPresent(); }

void Machine::SpeakerTone(uint16_t divisor) {
  port61_ = static_cast<uint8_t>(port61_ | 0x03);
  host_.Speaker({now_, SpeakerOp::Tone, divisor});
}

void Machine::SpeakerOff() {
  port61_ = static_cast<uint8_t>(port61_ & ~0x03);
  host_.Speaker({now_, SpeakerOp::Off, 0});
}

void Machine::SpeakerClick(uint8_t flip) {
  port61_ = static_cast<uint8_t>((port61_ ^ ((flip & 1) << 1)) & ~0x01);
  host_.Speaker({now_, SpeakerOp::Click, static_cast<uint16_t>(flip & 1)});
}

void Machine::AdvanceTimeOfDay() {
  ++timeOfDay_;
  if (timeOfDay_ == kTimeOfDayWrap) {
    timeOfDay_ = 0;
    midnightFlag_ = 1;
  }
}

void Machine::WarmRestart() { throw ProgramEnd{0}; }

void Machine::ExitProgram(int status) { throw ProgramEnd{status}; }

void Machine::Jump(Entry target) {
  DisableInterrupts();
  throw ModeJump{target};
}

}  // namespace zv
