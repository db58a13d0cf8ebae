#include "machine/machine.h"

namespace zv {

Machine::Machine(Host& host, uint32_t timeOfDay) : host_(host) { r_.timeOfDay = timeOfDay % kTimeOfDayWrap; }

void Machine::Restore(const Registers& saved) {
  r_ = saved;
  if (recorded.size() > saved.keysDelivered) recorded.resize(static_cast<size_t>(saved.keysDelivered));
  host_.RewindKeys(saved.keysDelivered);
}

void Machine::Spend(Cycle cycles) { SpendUntil(r_.now + cycles); }

void Machine::SpendUntil(Cycle when) {
  // Spending time with interrupts masked would deliver no tick: a fault of
  // the program, never of its input.
  if (!r_.interruptsEnabled || r_.inHandler) host_.Fault("time spent with interrupts masked");
  host_.AtSpendPoint(video, r_.now);
  if (host_.QuitRequested()) Jump(Entry::Shutdown);
  while (true) {
    const Cycle nextTick = TickStamp(r_.ticks + 1);
    const Cycle limit = nextTick < when ? nextTick : when;
    // A key stamped with the tick's own stamp waits for the tick.
    if (auto key = host_.PeekKey(r_.now, limit); key && key->stamp < nextTick) {
      host_.PopKey();
      ++r_.keysDelivered;
      if (key->stamp > r_.now) {
        host_.WaitUntil(key->stamp);
        r_.now = key->stamp;
      }
      if (recordKeys) recorded.push_back({r_.now, key->byte});
      r_.scanByte = key->byte;
      if (r_.keyHandler != nullptr) RunHandler(r_.keyHandler, r_.keyContext);
      if (host_.QuitRequested()) Jump(Entry::Shutdown);
      continue;
    }
    if (nextTick > when) break;
    host_.WaitUntil(nextTick);
    r_.now = nextTick;
    DeliverTick();
    // A closed window ends the program from any screen, also in a long delay.
    if (host_.QuitRequested()) Jump(Entry::Shutdown);
  }
  if (when > r_.now) {
    host_.WaitUntil(when);
    r_.now = when;
  }
}

void Machine::SpendToNextPass() {
  const Cycle tick = r_.now / kTickCycles;
  const Cycle into = r_.now % kTickCycles;
  const Cycle k = static_cast<Cycle>(passesPerTick < 1 ? 1 : passesPerTick);
  // The smallest j with floor(j * P / K) > into.
  const Cycle j = ((into + 1) * k + kTickCycles - 1) / kTickCycles;
  const Cycle next = j >= k ? TickStamp(tick + 1) : tick * kTickCycles + j * kTickCycles / k;
  SpendUntil(next);
}

void Machine::DeliverTick() {
  ++r_.ticks;
  try {
    if (r_.tickHandler != nullptr) RunHandler(r_.tickHandler, r_.tickContext);
  } catch (const ModeJump&) {
    host_.AfterTick(r_.ticks);
    throw;
  }
  host_.AfterTick(r_.ticks);
}

void Machine::RunHandler(Handler handler, void* context) {
  // A handler runs with interrupts masked. When it jumps to a mode entry the
  // flag stays masked, as the entry expects; the running flag is cleared in
  // every case.
  struct Running {
    Machine& m;
    explicit Running(Machine& machine) : m(machine) {
      m.r_.inHandler = true;
      m.r_.interruptsEnabled = false;
    }
    ~Running() { m.r_.inHandler = false; }
  } running(*this);
  handler(context);
  r_.interruptsEnabled = true;
  host_.AfterHandler(video, r_.now);
}

void Machine::SaveInterruptVectors() { r_.vectorsTaken = true; }

void Machine::SetTickHandler(Handler handler, void* context) {
  InterruptGuard guard(*this);
  r_.tickHandler = handler;
  r_.tickContext = context;
}

void Machine::SetKeyHandler(Handler handler, void* context) {
  InterruptGuard guard(*this);
  r_.keyHandler = handler;
  r_.keyContext = context;
}

void Machine::RestoreInterruptVectors() {
  DisableInterrupts();
  r_.tickHandler = nullptr;
  r_.tickContext = nullptr;
  SetTickDivisor(0);
  r_.keyHandler = nullptr;
  r_.keyContext = nullptr;
  r_.vectorsTaken = false;
  EnableInterrupts();
}

void Machine::SetVideoMode(uint8_t mode) {
  r_.videoMode = mode;
  video.fill(0);
  host_.VideoModeSet(mode);
}

bool Machine::ProbeVideoMemory() { return host_.DisplayPresent(); }

void Machine::SpeakerTone(uint16_t divisor) {
  r_.port61 = static_cast<uint8_t>(r_.port61 | 0x03);
  r_.speakerDivisor = divisor;
  host_.Speaker({r_.now, SpeakerOp::Tone, divisor});
}

void Machine::SpeakerOff() {
  r_.port61 = static_cast<uint8_t>(r_.port61 & ~0x03);
  host_.Speaker({r_.now, SpeakerOp::Off, 0});
}

void Machine::SpeakerClick(uint8_t flip) {
  r_.port61 = static_cast<uint8_t>((r_.port61 ^ ((flip & 1) << 1)) & ~0x01);
  host_.Speaker({r_.now, SpeakerOp::Click, static_cast<uint16_t>(flip & 1)});
}

void Machine::AdvanceTimeOfDay() {
  ++r_.timeOfDay;
  if (r_.timeOfDay == kTimeOfDayWrap) {
    r_.timeOfDay = 0;
    r_.midnightFlag = 1;
  }
}

void Machine::WarmRestart() { throw ProgramEnd{0}; }

void Machine::ExitProgram(int status) { throw ProgramEnd{status}; }

void Machine::Jump(Entry target) {
  DisableInterrupts();
  throw ModeJump{target};
}

}  // namespace zv
