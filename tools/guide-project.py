#!/usr/bin/env python3
"""Makes the project a guide's code blocks add up to, or checks that a folder holds it.

    guide-project.py GUIDE.md OUT_DIR           writes the project's files into OUT_DIR
    guide-project.py --check GUIDE.md DIR       exit 0 when DIR holds those files as they are, 1 otherwise

A fenced block whose info string names a file after its language (```cpp main.cpp) belongs to that file;
the file is its blocks in the order the guide gives them, one blank line between two blocks. Blocks that
name no file (shell commands, excerpts) belong to none. Exit 2 on a usage error or a guide with no such
block."""
import os
import re
import sys

BLOCK = re.compile(r'^```[A-Za-z0-9+-]+[ \t]+([^\s`]+)[ \t]*\n(.*?)^```[ \t]*$', re.S | re.M)


def project(guide_text):
    files = {}
    for name, body in BLOCK.findall(guide_text):
        if os.path.isabs(name) or '..' in name.split('/'):
            raise ValueError('block for %s: the file must lie inside the project' % name)
        files.setdefault(name, []).append(body.rstrip('\n') + '\n')
    return {name: '\n'.join(parts) for name, parts in files.items()}


def main(argv):
    args = argv[1:]
    if not args or args[0] in ('-h', '--help'):
        print(__doc__.strip())
        return 0 if args else 2
    check = args[0] == '--check'
    if check:
        args = args[1:]
    if len(args) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    guide, folder = args
    try:
        files = project(open(guide, encoding='utf-8').read())
    except (OSError, ValueError) as e:
        print('guide-project: %s' % e, file=sys.stderr)
        return 2
    if not files:
        print('guide-project: %s has no block that names its file (```cpp main.cpp)' % guide, file=sys.stderr)
        return 2
    if check:
        differing = []
        for name, text in sorted(files.items()):
            path = os.path.join(folder, name)
            try:
                held = open(path, encoding='utf-8').read()
            except OSError:
                held = None
            if held != text:
                differing.append(name)
                print('guide-project: %s is not what the blocks of %s make (%s)' %
                      (path, guide, 'missing' if held is None else 'differs'))
        if differing:
            print('guide-project: write the guide\'s project with: %s %s DIR, then compare' % (argv[0], guide))
            return 1
        print('guide-project: %s holds the %d files of %s' % (folder, len(files), guide))
        return 0
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
        with open(path, 'w', encoding='utf-8') as out:
            out.write(text)
    print('guide-project: %s: %s' % (folder, ' '.join(sorted(files))))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
