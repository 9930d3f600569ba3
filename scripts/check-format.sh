#!/usr/bin/env bash
# Every C++ source of the tree (tracked, or new and not ignored) is formatted as the project's
# .clang-format says. Lists what clang-format would change and fails when there is anything;
# `clang-format -i FILE` mends a file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
files=()
while IFS= read -r -d '' f; do
  [[ -f $f ]] && files+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
printf '%s\0' "${files[@]}" | xargs -0 -n 50 clang-format --dry-run -Werror
echo "format: ok (${#files[@]} files)"
