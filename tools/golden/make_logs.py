#!/usr/bin/env python3
"""Writes the input logs of the golden replays into tests/data/golden/.

Run it only to add or change a golden on purpose, then record the digests
with tools/golden/regen.sh. Every log is made by a fixed script: robots are
switched on in attract mode (F3, F4), the world set (F5 planet, F6 gravity),
F2 starts the match; a human player is a fixed pseudo-random sequence of the
player's own keys (its generator is below, so the logs never depend on the
Python version).

usage: make_logs.py [NAME...]   (no names: all)
"""
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data", "golden")

F1, F2, F3, F4, F5, F6, F7, F8 = (f"F{i}" for i in range(1, 9))
# fire phasers, cloak, torpedo, turn left, thrust, turn right, weapons, hyperspace, shields
LEFT = ["Q", "W", "E", "A", "S", "D", "Z", "X", "C"]
RIGHT = ["KP7", "KP8", "KP9", "KP4", "KP5", "KP6", "KP1", "KP2", "KP3"]
WEIGHTS = [10, 3, 14, 12, 12, 12, 4, 2, 4]


class Lcg:
    """A 64-bit linear congruential generator (Knuth's MMIX constants)."""

    def __init__(self, seed):
        self.s = seed & (2**64 - 1)

    def next(self, n):
        self.s = (self.s * 6364136223846793005 + 1442695040888963407) & (2**64 - 1)
        return (self.s >> 33) % n


class Log:
    def __init__(self, time_of_day, passes=2):
        self.settings = [f"time-of-day {time_of_day}", f"passes-per-tick {passes}"]
        self.events = []  # (stamp tick, offset, order, text)

    def press(self, tick, key, held=1, offset=0):
        self.events.append((tick, offset, len(self.events), f"{key} down"))
        self.events.append((tick + held, offset, len(self.events), f"{key} up"))

    def setup(self, left_robot=False, right_robot=False, planet=False, gravity=False, start=30):
        tick = 10
        for on, key in ((left_robot, F3), (right_robot, F4), (planet, F5), (gravity, F6)):
            if on:
                self.press(tick, key)
            tick += 3
        self.press(start, F2)

    def human(self, keys, start, end, seed, aggression=0):
        """A player who holds turns and thrust for a while and taps the rest."""
        rng = Lcg(seed)
        weights = list(WEIGHTS)
        weights[2] += aggression  # more torpedoes
        weights[0] += aggression  # more phasers
        total = sum(weights)
        t = start
        while t < end:
            pick, k = rng.next(total), 0
            while pick >= weights[k]:
                pick -= weights[k]
                k += 1
            held = 1 + rng.next(90 if k in (3, 4, 5) else 12)
            self.press(t, keys[k], held, offset=rng.next(16390))
            t += held + rng.next(30)

    def text(self, ticks, covers, about):
        lines = ["zorvanek-input 1", f"# {about}", f"# golden-ticks: {ticks}",
                 f"# golden-covers: {' '.join(covers)}"] + self.settings
        for tick, offset, _, what in sorted(self.events):
            stamp = f"{tick}+{offset}" if offset else f"{tick}"
            lines.append(f"{stamp} {what}")
        return "\n".join(lines) + "\n"


def robots(name, seed, planet, gravity, ticks, covers, about, second_match=None):
    log = Log(seed)
    log.setup(True, True, planet, gravity)
    if second_match:
        log.press(second_match, F2)
    return name, log.text(ticks, covers, about)


def human_match(name, seed, planet, gravity, ticks, covers, about, passes=2, left_robot=False,
                right_robot=False, aggression=0):
    log = Log(seed, passes)
    log.setup(left_robot, right_robot, planet, gravity)
    if not left_robot:
        log.human(LEFT, 40, ticks, seed * 2 + 1, aggression)
    if not right_robot:
        log.human(RIGHT, 40, ticks, seed * 2 + 2, aggression)
    return name, log.text(ticks, covers, about)


def pause_sound_f1():
    log = Log(777)
    log.setup()
    log.human(LEFT, 40, 900, 11)
    log.human(RIGHT, 40, 900, 12)
    log.press(300, F8)            # sound off in the match
    log.press(500, F7, held=40)   # pause ...
    log.press(700, F7)            # ... and go on
    log.press(800, F8)            # sound back on
    log.press(1000, F1)           # the match ends, nobody scores
    log.press(1300, F7)           # the attract sequence held ...
    log.press(1500, F7)           # ... and let go
    log.press(1600, F8, held=30)  # sound off in attract mode
    log.press(2100, F1)           # the program ends
    return "pause_sound_f1", log.text(2400, ["human-left", "human-right", "open", "pause-match", "pause-attract",
                                              "sound-toggle", "f1-ends-match", "program-end"],
                                      "pause and sound in a match and in attract mode, F1 ends the match, then the program")


def attract_tour():
    log = Log(1234567)
    for i, key in enumerate((F3, F4, F5, F6)):  # every label highlighted ...
        log.press(1200 + 20 * i, key)
    for i, key in enumerate((F6, F5, F4, F3)):  # ... and back
        log.press(1300 + 20 * i, key)
    log.press(1450, F1)
    return "attract_tour", log.text(1500, ["program-end"],
                                    "a round of the attract sequence untouched, the settings toggled, F1 ends the program")


# The seed of hyper_explosion was found with
#   zorvanek_golden scan tests/data/golden/hyper_explosion.log 1 3000 --hyper
# (the first seed whose destruction comes early) and the robot seeds with
#   zorvanek_golden scan tests/data/golden/NAME.log 1 40
# (an early end, so that the golden shows the end of the match and stays short).
GOLDENS = [
    robots("robots_open", 29, False, False, 2500, ["robot-left", "robot-right", "open", "ship-destroyed"],
           "robot against robot, no planet, no gravity: a match to its end, then the next", second_match=2000),
    robots("robots_planet", 30, True, False, 2200, ["robot-left", "robot-right", "planet", "ship-destroyed"],
           "robot against robot around the planet: a match to its end, then the next", second_match=1700),
    robots("robots_gravity", 33, False, True, 2300, ["robot-left", "robot-right", "gravity", "ship-destroyed"],
           "robot against robot under gravity: a match to its end, then the next", second_match=1800),
    robots("robots_planet_gravity", 27, True, True, 2000,
           ["robot-left", "robot-right", "planet+gravity", "ship-destroyed"],
           "robot against robot around the planet and under gravity: a match to its end, then the next",
           second_match=1500),
    human_match("human_open", 31, False, False, 2000, ["human-left", "human-right", "open", "hyperspace"],
                "two human players, no planet, no gravity, one pass a tick", passes=1),
    human_match("human_planet_gravity", 47, True, True, 2000, ["human-left", "human-right", "planet+gravity"],
                "two human players around the planet and under gravity"),
    human_match("mixed_planet", 59, True, False, 2500, ["human-left", "robot-right", "planet"],
                "a human player on the left against the right robot, planet", right_robot=True, aggression=10),
    human_match("mixed_gravity", 73, False, True, 2500, ["robot-left", "human-right", "gravity"],
                "the left robot against a human player on the right, gravity, three passes a tick",
                passes=3, left_robot=True, aggression=10),
    robots("hyper_explosion", 1571, False, False, 2000, ["hyperspace", "hyper-during-explosion", "ship-destroyed"],
           "a ship explodes while the other is in hyperspace"),
    pause_sound_f1(),
    attract_tour(),
]


def main(names):
    os.makedirs(OUT, exist_ok=True)
    for name, text in GOLDENS:
        if names and name not in names:
            continue
        with open(os.path.join(OUT, name + ".log"), "w") as f:
            f.write(text)
        print("wrote", name + ".log")


if __name__ == "__main__":
    main(sys.argv[1:])
