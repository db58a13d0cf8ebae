#!/usr/bin/env python3
"""Writes busy_match.log: a match in which both players turn and fire
torpedoes as fast as the launch latch allows, so that seven torpedoes a
side stay in flight most of the time."""
lines = ["zorvanek-input 1", "# both players spray torpedoes while turning", "time-of-day 0", "passes-per-tick 2",
         "20 F2 down", "21 F2 up", "30 A down", "30 KP6 down"]
for t in range(40, 20000, 6):
    lines.append(f"{t} E down")
    lines.append(f"{t} KP9 down")
    lines.append(f"{t + 3} E up")
    lines.append(f"{t + 3} KP9 up")
open("busy_match.log", "w").write("\n".join(lines) + "\n")
