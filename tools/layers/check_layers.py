#!/usr/bin/env python3
"""The program's layers, checked from outside the compiler.

  check_layers.py graph SRC                 folder -> folders it includes, with counts
  check_layers.py includes SRC LAYERS_TXT   every include points to a folder its layer sees
  check_layers.py symbols LIB...            the game's libraries do no operating-system I/O

LAYERS_TXT is the file the build writes (build/layers/layers.txt): one line a
layer, "name: own folders: folders it sees". The build already refuses an
upward include from a source file; this also covers headers that no source
file of their own layer includes, and includes written with a relative path.
"""
import re
import subprocess
import sys
from collections import Counter
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Undefined symbols that mean files, streams, clocks, the environment or the
# console: none may be referenced below the hosts.
FORBIDDEN = [
    "fopen", "fclose", "fread", "fwrite", "fputs", "fputc", "fprintf", "printf", "puts", "putchar",
    "fflush", "fgets", "fscanf", "stdout", "stderr", "stdin", "open", "read", "write", "close",
    "time", "clock_gettime", "gettimeofday", "localtime", "localtime_r", "getenv", "system",
    "popen", "sleep", "usleep", "nanosleep", "pthread_create",
]
FORBIDDEN_MANGLED = [
    "_ZSt4cout", "_ZSt4cerr", "_ZSt4clog", "_ZSt3cin", "basic_ofstream", "basic_ifstream",
    "basic_fstream", "12system_clock3now", "12steady_clock3now", "this_thread",
]


def sources(src):
    return sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))


def folder_of(path, folders):
    """The deepest known folder that holds `path` (relative to src)."""
    parent = str(Path(path).parent)
    best = None
    for f in folders:
        if parent == f or parent.startswith(f + "/"):
            if best is None or len(f) > len(best):
                best = f
    return best if best is not None else parent


def includes(path):
    return INCLUDE.findall(path.read_text(errors="replace"))


def graph(src):
    files = sources(src)
    folders = sorted({str(p.parent.relative_to(src)) for p in files})
    edges = Counter()
    for p in files:
        own = folder_of(p.relative_to(src), folders)
        for inc in includes(p):
            target = folder_of(inc, folders)
            if target != own:
                edges[(own, target)] += 1
    for own in folders:
        targets = [f"{t} ({n})" for (o, t), n in sorted(edges.items()) if o == own]
        print(f"{own} -> {', '.join(targets) if targets else '-'}")
    back = sorted({(a, b) for (a, b) in edges if (b, a) in edges and a < b})
    print(f"{len(back)} pairs of folders include each other" + (": " if back else "") +
          ", ".join(f"{a} <-> {b}" for a, b in back))
    return 0


def check_includes(src, layers_txt):
    sees = {}
    for line in Path(layers_txt).read_text().splitlines():
        name, own, seen = (part.strip() for part in line.split(":"))
        for folder in own.split():
            sees[folder] = set(seen.split())
    # A program's own file (main.cpp) sits on top of the layers it names.
    files = {f for f in sees if f.endswith((".h", ".cpp"))}
    folders = [f for f in sees if f not in files]
    faults = []
    for p in sources(src):
        rel = p.relative_to(src)
        own = str(rel) if str(rel) in files else folder_of(rel, folders)
        if own not in sees:
            faults.append(f"{rel}: folder {own} belongs to no layer")
            continue
        for inc in includes(p):
            if inc.startswith(".") or "/../" in inc:
                faults.append(f"{rel}: relative include \"{inc}\"")
                continue
            target = folder_of(inc, folders)
            if target not in sees[own]:
                faults.append(f"{rel}: includes \"{inc}\" from {target}, which {own} does not see")
    for f in faults:
        print(f)
    print(f"includes: {len(faults)} pointing up or sideways")
    return 1 if faults else 0


def check_symbols(libs):
    faults = []
    for lib in libs:
        out = subprocess.run(["nm", "--undefined-only", "--format=posix", lib],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            fields = line.split()
            if len(fields) < 2 or fields[1] not in ("U", "w"):
                continue
            sym = fields[0].split("@")[0]
            if sym in FORBIDDEN or any(m in sym for m in FORBIDDEN_MANGLED):
                faults.append(f"{Path(lib).name}: {sym}")
    for f in sorted(set(faults)):
        print(f)
    print(f"symbols: {len(set(faults))} operating-system references in {len(libs)} libraries")
    return 1 if faults else 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "graph":
        return graph(Path(argv[1]))
    if len(argv) == 3 and argv[0] == "includes":
        return check_includes(Path(argv[1]), argv[2])
    if len(argv) >= 2 and argv[0] == "symbols":
        return check_symbols(argv[1:])
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
