#include "attract/attract.h"
#include "core/timing.h"

namespace zv {

// Placeholder until the attract sequence is built: time passes, the attract
// tick serves the function keys.
void AttractLoop(Game& g) {
  for (;;) g.machine.Spend(kTickCycles);
}
void DrawTitlePage(Game&) {}
void PlaceTitleGlyphs(Game&) {}
void ScatterTitleGlyphs(Game&) {}
void FlyTitleGlyphs(Game&) {}
void WaitWhilePaused(Game&) {}
void ScreenPause(Game&) {}
void DrawKeysPage(Game&) {}
void DrawInstructionsPage(Game&) {}
void DrawNoticePage(Game&) {}
void ShowFunctionKeyBar(Game&) {}
void ToggleLabelHighlight(Game&, Label) {}

}  // namespace zv
