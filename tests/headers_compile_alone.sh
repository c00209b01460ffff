#!/bin/sh
# Compiles every header under src/ on its own, as the first line of a file: each must
# include what it uses. Arguments: the compiler and a response file with the flags the
# program's own files are compiled with (absolute paths). Run from the project's root.
set -u
cd src
find . -name '*.h' | sort | xargs -P "$(nproc)" -I'{}' sh -c '
    header=${1#./}
    printf "#include \"%s\"\n" "$header" | "$2" "@$3" -fsyntax-only -x c++ - && exit 0
    echo "src/$header does not compile on its own" >&2
    exit 1' header_alone '{}' "$1" "$2"
