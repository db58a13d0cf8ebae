#include "program/program.h"
#include "state/keys.h"
#include "machine/scancodes.h"

namespace zv {

void KeyboardHandler(Game& g) {
  Machine& m = g.machine;
  const uint8_t byte = m.ReadScanByte();
  // Every byte is kept as it stands, prefixes included: 0xE0 lands at 0x60
  // and reads as a key that is up.
  g.keyStateTable[byte & 0x7F] = byte;
  m.AcknowledgeKeyboard();
  if (KeyDown(g, scan::LCtrl) && KeyDown(g, scan::LAlt) && KeyDown(g, scan::Del)) {
    m.WarmRestart();  // nothing given back, no end of interrupt
  }
  m.AcknowledgeInterrupt();
}

}  // namespace zv
