#!/usr/bin/env bash
# Keeps the rich-text engine's identifiers in their current form: its constants begin with
# "rte" (rteutInput, rte_bullet), its fields with "FRte" and its types with "TRte". Lists every
# tracked source line that still uses the older "wp" forms and fails when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
pattern='\b(wp[a-z0-9_]*[A-Z_][A-Za-z0-9_]*|FWP[A-Za-z0-9_]*|TWp[A-Za-z0-9_]*)\b'
# Third-party fixtures (mail corpora, documents made by other programs) are data, not names.
if git ls-files -z -- '*.cpp' '*.h' '*.cmake' 'CMakeLists.txt' '*.sh' '*.py' '*.md' ':!:tests/fixtures/**' \
  ':!:tests/fuzz/corpus/**' ':!:scripts/check-names.sh' | xargs -0 grep -nE "$pattern"; then
  echo "Old-style rich-text names found (use rte..., FRte..., TRte...)." >&2
  exit 1
fi
echo "names: ok"
