// The machine the game runs on: a PC reduced to what the game touches, with
// its own clock counted in cycles of the timer's input clock.
//
// The foreground spends virtual time only through Spend(); on the way every
// tick and keyboard handler that falls due runs, in stamp order, with
// interrupts masked. Between two Spend() calls the foreground is one
// indivisible step, which is what the program's masked sections ask for.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zv {

using Cycle = uint64_t;

inline constexpr uint32_t kTimerHz = 1193182;          // timer input clock
inline constexpr uint16_t kTickDivisor = 0x4006;       // the timer's divisor for the tick
inline constexpr uint32_t kTickCycles = kTickDivisor;  // 16,390: 72.80 ticks per second
inline constexpr uint32_t kTimeOfDayWrap = 0x1800B0;   // one day of 18.2 Hz counts
inline constexpr size_t kVideoBytes = 16384;
inline constexpr uint16_t kVideoMask = 0x3FFF;  // display memory repeats every 16 KB

// The time-of-day counter at `seconds` after midnight: the BIOS clock counts
// 1,193,182 / 65,536 times a second.
constexpr uint32_t TimeOfDayAt(uint64_t seconds) {
  return static_cast<uint32_t>(seconds * kTimerHz / 65536 % kTimeOfDayWrap);
}

// The cycle at which tick `tick` falls due (tick 1 is the first).
constexpr Cycle TickStamp(uint64_t tick) { return tick * kTickCycles; }

struct KeyEvent {
  Cycle stamp = 0;
  uint8_t byte = 0;
  bool operator==(const KeyEvent&) const = default;
};

enum class SpeakerOp : uint8_t { Tone, Off, Click };

struct SpeakerEvent {
  Cycle stamp = 0;
  SpeakerOp op = SpeakerOp::Off;
  uint16_t value = 0;  // Tone: divisor (0 means 65,536); Click: flip bit; Off: 0
  bool operator==(const SpeakerEvent&) const = default;
};

// Where a jump goes. Mode entries never return: a jump is thrown as a
// ModeJump and caught by the program's top-level loop.
enum class Entry : uint8_t { Startup, Attract, Match, Shutdown, NoDisplay };

struct ModeJump {
  Entry target;
};

// Thrown to end the whole run (program exit, warm restart, a host stop).
struct ProgramEnd {
  int status;
};

// What a host gives the machine: the passage of time, key bytes, and the
// places where pictures and sounds leave it.
class Host {
 public:
  virtual ~Host() = default;

  // The earliest pending key event with a stamp at or before `limit`, if any.
  // A live host may block here until its wall clock reaches `limit` or a key
  // arrives; a key that arrives is stamped no earlier than `now`.
  virtual std::optional<KeyEvent> PeekKey(Cycle now, Cycle limit) = 0;
  virtual void PopKey() = 0;
  // The machine went back to where it had taken the first `delivered` key
  // bytes (a restored snapshot): PeekKey gives the byte after them again.
  // A host whose stream cannot go back has no rollback.
  virtual void RewindKeys(uint64_t /*delivered*/) { Fault("this host's key stream cannot go back"); }
  // Virtual time is about to move to `when` (a live host sleeps until then).
  virtual void WaitUntil(Cycle /*when*/) {}
  // Called at every Spend() point, where the picture is consistent.
  virtual void AtSpendPoint(const std::array<uint8_t, kVideoBytes>& /*video*/, Cycle /*now*/) {}
  // Called when a tick or key handler has returned inside a spend: the
  // foreground waits at its spend point and the handler has finished
  // drawing, so the picture is consistent here too. A long spend (a pause,
  // a flight, a delay) is a row of these.
  virtual void AfterHandler(const std::array<uint8_t, kVideoBytes>& /*video*/, Cycle /*now*/) {}
  // The window was closed or the host wants the program to leave.
  virtual bool QuitRequested() { return false; }
  virtual void Speaker(const SpeakerEvent& /*event*/) {}
  // Right after tick handler number `tick` finished or jumped.
  virtual void AfterTick(uint64_t /*tick*/) {}
  virtual bool DisplayPresent() { return true; }
  virtual void VideoModeSet(uint8_t /*mode*/) {}
  // One line of DOS text output (the farewell, the display-missing message).
  virtual void Print(std::string_view text) = 0;
  // A fault of the program itself (never of its input): the run cannot go on.
  [[noreturn]] virtual void Fault(std::string_view /*what*/) { std::abort(); }
};

class Machine {
 public:
  using Handler = void (*)(void* context);

  // Every register of the machine: all that a tick, a key byte or the
  // foreground changes in it, but display memory, which a snapshot copies
  // beside it, and the record of key bytes, which is cut back to the bytes
  // delivered. A copy of these and of the game's memory at a match-loop
  // pass point is a whole snapshot of the run.
  struct Registers {
    Cycle now = 0;
    uint64_t ticks = 0;
    uint64_t keysDelivered = 0;  // the position in the key stream
    bool interruptsEnabled = true;
    bool inHandler = false;
    uint16_t tickDivisor = 0;
    bool vectorsTaken = false;
    Handler tickHandler = nullptr;
    void* tickContext = nullptr;
    Handler keyHandler = nullptr;
    void* keyContext = nullptr;
    uint8_t scanByte = 0;
    uint8_t videoMode = 3;  // the text mode a DOS session starts in
    uint8_t port61 = 0;
    uint16_t speakerDivisor = 0;  // timer channel 2: the tone's divisor (0: 65,536)
    uint32_t timeOfDay = 0;
    uint8_t midnightFlag = 0;
    bool operator==(const Registers&) const = default;
  };

  Machine(Host& host, uint32_t timeOfDay);

  Host& host() { return host_; }

  // ---- Snapshots ----
  const Registers& registers() const { return r_; }
  // Puts every register back as `saved` has it, cuts the record back to the
  // key bytes delivered then and rewinds the host's key stream there.
  // Display memory is the caller's to copy back.
  void Restore(const Registers& saved);

  // ---- Virtual time ----
  Cycle Now() const { return r_.now; }
  uint64_t TicksDelivered() const { return r_.ticks; }
  // Moves virtual time forward by `cycles`, running every handler that falls
  // due on the way (a tick before a key event of the same stamp).
  void Spend(Cycle cycles);
  void SpendUntil(Cycle when);
  // Match-loop pacing: the j-th pass after tick T runs at
  // T * kTickCycles + floor(j * kTickCycles / K). Spends to the next slot.
  void SpendToNextPass();
  int passesPerTick = 1;

  // ---- Interrupt controller and processor flag ----
  void DisableInterrupts() { r_.interruptsEnabled = false; }
  void EnableInterrupts() { r_.interruptsEnabled = true; }
  bool InterruptsEnabled() const { return r_.interruptsEnabled; }
  bool InHandler() const { return r_.inHandler; }
  // The end-of-interrupt to the interrupt controller. Nothing to do here:
  // the machine runs one handler at a time and raises the next itself.
  void AcknowledgeInterrupt() {}

  // RestoreInterruptState: masks for its lifetime, then restores the caller's flag.
  class InterruptGuard {
   public:
    explicit InterruptGuard(Machine& m) : m_(m), saved_(m.r_.interruptsEnabled) { m.r_.interruptsEnabled = false; }
    ~InterruptGuard() { m_.r_.interruptsEnabled = saved_; }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

   private:
    Machine& m_;
    bool saved_;
  };

  // ---- Timer ----
  void SetTickDivisor(uint16_t divisor) { r_.tickDivisor = divisor; }
  uint16_t TickDivisor() const { return r_.tickDivisor; }
  void SaveInterruptVectors();
  void SetTickHandler(Handler handler, void* context);
  void SetKeyHandler(Handler handler, void* context);
  void RestoreInterruptVectors();
  bool VectorsTaken() const { return r_.vectorsTaken; }

  // ---- Keyboard ----
  uint8_t ReadScanByte() const { return r_.scanByte; }
  void AcknowledgeKeyboard() {}
  // Every key byte delivered, with its stamp, for --record (set before the
  // run starts).
  bool recordKeys = false;
  std::vector<KeyEvent> recorded;

  // ---- Display ----
  uint8_t GetVideoMode() const { return r_.videoMode; }
  void SetVideoMode(uint8_t mode);
  void ClearMonoConfig() {}
  bool ProbeVideoMemory();
  std::array<uint8_t, kVideoBytes> video{};

  // ---- Speaker (timer channel 2 and port 0x61) ----
  void SpeakerTone(uint16_t divisor);
  void SpeakerOff();
  void SpeakerClick(uint8_t flip);
  uint8_t SpeakerPort() const { return r_.port61; }
  uint16_t SpeakerDivisor() const { return r_.speakerDivisor; }

  // ---- BIOS data area, DOS ----
  void StopFloppyMotors() {}
  uint32_t ReadTimeOfDay() const { return r_.timeOfDay; }
  void AdvanceTimeOfDay();
  uint8_t MidnightFlag() const { return r_.midnightFlag; }
  [[noreturn]] void WarmRestart();
  void DosPrintString(std::string_view text) { host_.Print(text); }
  // Ends the program; a failed start ends with a non-zero status.
  [[noreturn]] void ExitProgram(int status = 0);

  // ---- Mode entries ----
  [[noreturn]] void Jump(Entry target);

 private:
  void RunHandler(Handler handler, void* context);
  void DeliverTick();

  Host& host_;
  Registers r_;
};

static_assert(std::is_trivially_copyable_v<Machine::Registers>);

}  // namespace zv
