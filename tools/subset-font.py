#!/usr/bin/env python3
"""Makes the browser build's font: a TrueType/OpenType face cut down to the characters the game and the SDK
can show.

    subset-font.py --font FILE [--font-number N] --out FILE [--list FILE] DIR_OR_FILE...

The characters: printable ASCII (U+0020-U+007E) and every other character in the given files and in the
text files under the given folders (the text tables, scenes, templates and configurations; the sources, for
the texts they draw themselves). Needs fontTools (Debian: python3-fonttools). --list writes the characters
kept, one line, for inspection.
"""
import argparse
import pathlib
import sys

TEXT_SUFFIXES = {".json", ".txt", ".cpp", ".h"}


def characters(paths):
    chars = set(chr(c) for c in range(0x20, 0x7F))
    for p in paths:
        p = pathlib.Path(p)
        files = [p] if p.is_file() else sorted(f for f in p.rglob("*") if f.suffix in TEXT_SUFFIXES)
        if not p.exists():
            sys.exit(f"subset-font: {p} does not exist")
        for f in files:
            text = f.read_text(encoding="utf-8", errors="ignore")
            chars.update(ch for ch in text if ord(ch) > 0x7E and ch.isprintable())
    return "".join(sorted(chars))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--font", required=True, help="the source font (a .ttf, .otf or .ttc)")
    ap.add_argument("--font-number", type=int, default=0, help="the face within a collection")
    ap.add_argument("--out", required=True, help="the font file to write")
    ap.add_argument("--list", help="also write the characters kept to this file")
    ap.add_argument("sources", nargs="+", help="files or folders whose texts the font must cover")
    args = ap.parse_args()
    try:
        from fontTools import subset
    except ImportError:
        sys.exit("subset-font: fontTools is missing (Debian: python3-fonttools; run tools/install-deps.sh --web)")
    text = characters(args.sources)
    options = subset.Options()
    options.font_number = args.font_number
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.hinting = False
    options.desubroutinize = True
    font = subset.load_font(args.font, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    pathlib.Path(args.out).parent.mkdir(parents=True, exist_ok=True)
    subset.save_font(font, args.out, options)
    if args.list:
        pathlib.Path(args.list).write_text(text + "\n", encoding="utf-8")
    cjk = sum(1 for ch in text if ord(ch) >= 0x3000)
    print(f"subset-font: {args.out}: {len(text)} characters ({cjk} CJK), "
          f"{pathlib.Path(args.out).stat().st_size} bytes")


if __name__ == "__main__":
    main()
