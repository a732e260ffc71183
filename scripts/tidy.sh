#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) over the program's and the server's
# sources, using the compile commands of a build folder (build/ unless given).
#   scripts/tidy.sh [build-folder] [file-or-folder ...]
set -euo pipefail
cd "$(dirname "$0")/.."

builddir="${1:-build}"
shift || true
if [[ ! -f "$builddir/compile_commands.json" ]]; then
    cmake -S . -B "$builddir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
# The generated sources (moc, rcc, the schema) are not ours to tidy.
cmake --build "$builddir" --target zuvonote_core_autogen zuvonote_gui_autogen >/dev/null 2>&1 || true

if (($# > 0)); then
    mapfile -t files < <(find "$@" -name '*.cpp' | sort)
else
    mapfile -t files < <(git ls-files 'src/*.cpp' | sort)
fi
jobs="${ZUVO_TIDY_JOBS:-$(nproc)}"
printf '%s\n' "${files[@]}" |
    xargs -P "$jobs" -n 4 clang-tidy -p "$builddir" --quiet 2>/dev/null
echo "clang-tidy: ${#files[@]} files clean"
