#!/usr/bin/env python3
"""Fails when a source file under src/ includes a layer above its own, or when
Qt is included outside the window and the platform layer.

The order is the architecture's: each layer may include itself and the layers it
lists here, nothing else."""
import re
import sys
from pathlib import Path

ALLOWED = {
    "support": set(),
    "core": {"support"},
    "library": {"core", "support"},
    "rewrite": {"core", "support"},
    "generate": {"library", "rewrite", "core", "support"},
    "publish": {"generate", "library", "rewrite", "core", "support"},
    "platform": {"core", "support"},
    "app": {"publish", "generate", "library", "rewrite", "platform", "core", "support"},
    "gui": {"app", "publish", "generate", "library", "rewrite", "platform", "core", "support"},
}
QT_ALLOWED = {"gui", "platform"}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)
QT_HEADER = re.compile(r"^Q[A-Za-z]*(/|$)")


def problems(src: Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".h"}:
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in ALLOWED:
            yield f"{path}: folder '{layer}' is not a known layer"
            continue
        for header in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            first = header.split("/")[0]
            if "/" in header and first in ALLOWED and first != layer and first not in ALLOWED[layer]:
                yield f"{path}: layer '{layer}' includes '{header}' from a layer above it"
            if QT_HEADER.match(header) and layer not in QT_ALLOWED:
                yield f"{path}: layer '{layer}' includes Qt header '{header}'"


def main() -> int:
    src = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "src"
    found = list(problems(src))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
