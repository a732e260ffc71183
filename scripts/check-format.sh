#!/usr/bin/env bash
# Fails when a C++ file of ours differs from what clang-format makes of it
# (.clang-format at the root); lists the files and how to mend them.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
    [[ -f "$f" ]] || continue
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
        bad+=("$f")
    fi
done
if ((${#bad[@]} > 0)); then
    printf 'not formatted: %s\n' "${bad[@]}" >&2
    echo "mend with: clang-format -i ${bad[*]}" >&2
    exit 1
fi
echo "format: ${#files[@]} files as clang-format makes them"
