#!/usr/bin/env bash
# Fails when a tracked C++ source is not as clang-format (the repository's
# .clang-format) would write it, and names the files; `make format` fixes them.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r f; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done < <(git ls-files '*.h' '*.cpp')
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: not formatted (run make format): ${bad[*]}" >&2
  exit 1
fi
echo "check-format: $(git ls-files '*.h' '*.cpp' | wc -l) files formatted"
