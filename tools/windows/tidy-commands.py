#!/usr/bin/env python3
"""Writes a compile database that clang-tidy can read for the Windows build.

CMake's database for the mingw-w64 build names the GCC cross compiler and
keeps each target's include folders in a response file. clang-tidy parses
with clang, so each command becomes clang++ for the same target, the include
folders are read out of their response file, and the system headers are the
cross compiler's own (its libstdc++ and mingw-w64's C headers), in the order
that compiler searches them, with clang's built-in headers in place of GCC's.

  python3 tools/windows/tidy-commands.py <Windows build> <output folder>
"""
import json
import os
import shlex
import subprocess
import sys


def search_path(compiler):
    """The folders `compiler` searches for <...>, in its order."""
    probe = subprocess.run([compiler, '-v', '-E', '-x', 'c++', os.devnull],
                           capture_output=True, text=True, check=True).stderr.splitlines()
    start = probe.index('#include <...> search starts here:') + 1
    end = probe.index('End of search list.')
    return [os.path.normpath(line.strip()) for line in probe[start:end]]


def main():
    build, out = sys.argv[1], sys.argv[2]
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
        commands = json.load(f)
    compiler = shlex.split(commands[0]['command'])[0]
    resource = subprocess.run(['clang++', '-print-resource-dir'], capture_output=True,
                              text=True, check=True).stdout.strip()
    system = []
    for folder in search_path(compiler):
        # GCC's own intrinsics and fixed headers speak GCC; clang brings its own.
        if folder.endswith('/include-fixed'):
            continue
        if folder.endswith('/include') and '/lib/gcc/' in folder:
            system.append(os.path.join(resource, 'include'))
            continue
        system.append(folder)
    target = os.path.basename(compiler).split('-g++')[0]
    converted = []
    for entry in commands:
        words = shlex.split(entry['command'])
        arguments = ['clang++', '--target=' + target, '-nostdinc']
        for folder in system:
            arguments += ['-isystem', folder]
        for word in words[1:]:
            if word.startswith('@'):
                with open(os.path.join(entry['directory'], word[1:]), encoding='utf-8') as f:
                    arguments += shlex.split(f.read())
            else:
                arguments.append(word)
        converted.append({'directory': entry['directory'], 'file': entry['file'],
                          'arguments': arguments})
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'compile_commands.json'), 'w', encoding='utf-8') as f:
        json.dump(converted, f, indent=1)


if __name__ == '__main__':
    main()
