// The attract sequence: the title page with the scores, the flying title
// word, the information pages and the function-key bar.
#pragma once

#include <cstdint>

#include "state/state.h"

namespace zv {

// The game's own version, on its title page (the port's is the build's).
inline constexpr char kGameVersion[] = "V1.50";

// The labels of the function-key bar that can be highlighted.
enum class Label : uint8_t { RobotLeft, RobotRight, Planet, Gravity, Pause };

[[noreturn]] void AttractLoop(Game& g);
void DrawTitlePage(Game& g);
void PlaceTitleGlyphs(Game& g);
void ScatterTitleGlyphs(Game& g);
void FlyTitleGlyphs(Game& g);
void WaitWhilePaused(Game& g);
void ScreenPause(Game& g);

// A player's ship icon at (x, y), pointing left, for the pages and the scores.
void PlaceShipIcon(Game& g, Player p, uint16_t x, uint16_t y);
void DrawKeysPage(Game& g);
void DrawInstructionsPage(Game& g);
void DrawNoticePage(Game& g);
void ShowFunctionKeyBar(Game& g);
void ToggleLabelHighlight(Game& g, Label label);

}  // namespace zv
