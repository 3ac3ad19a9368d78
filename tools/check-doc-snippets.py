#!/usr/bin/env python3
"""Checks that every fenced code block of a guide stands, line for line, in one of the given source files.

    check-doc-snippets.py GUIDE.md SOURCE...

Exit 0 when every block is found; 1 with the blocks that are not."""
import re
import sys


def main(argv):
    if len(argv) < 3 or argv[1] in ('-h', '--help'):
        print(__doc__.strip())
        return 0 if len(argv) > 1 and argv[1] in ('-h', '--help') else 2
    guide = open(argv[1], encoding='utf-8').read()
    sources = [open(p, encoding='utf-8').read().split('\n') for p in argv[2:]]
    blocks = re.findall(r'^```[a-z]+\n(.*?)^```', guide, re.S | re.M)
    missing = []
    for block in blocks:
        lines = block.rstrip('\n').split('\n')
        found = any(src[i:i + len(lines)] == lines for src in sources for i in range(len(src)))
        if not found:
            missing.append(block)
    for block in missing:
        print('%s: this block is not in %s:\n%s' % (argv[1], ', '.join(argv[2:]), block))
    print('%d of %d blocks found' % (len(blocks) - len(missing), len(blocks)))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
