#!/usr/bin/env bash
# Builds the fuzz preset (clang, address and undefined-behaviour sanitizers)
# and runs every fuzz target for a fixed time from its seed corpus in
# fuzz/corpus/NAME. New inputs go to a scratch folder, never into the
# repository; a crash, a sanitizer report or a broken promise fails the run
# and leaves the input under build/fuzz/findings/.
#
#   scripts/fuzz-ci.sh               20 s per target (CI)
#   FUZZ_SECONDS=300 scripts/fuzz-ci.sh
#   FUZZ_JOBS=2                      targets run side by side (default: 2)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-20}"
jobs="${FUZZ_JOBS:-2}"

scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

findings=build/fuzz/findings
rm -rf "$findings"
mkdir -p "$findings"

run_one() {
  local name="$1" seconds="$2" findings="$3"
  local scratch log
  scratch="$(mktemp -d)"
  log="$findings/$name.log"
  mkdir -p "$findings/$name"
  # -rss_limit_mb and -timeout turn runaway memory and hangs into findings.
  if "build/fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$findings/$name/" \
      "$scratch" "fuzz/corpus/$name" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
  fi
  local runs
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  printf '%-16s %-6s %10s inputs in %s s\n' "$name" "$status" "${runs:-?}" "$seconds"
  rm -rf "$scratch"
  [ "$status" = ok ]
}
export -f run_one

targets=(script settings host_answer stored_values feed_xml png link)
if ! printf '%s\n' "${targets[@]}" |
    xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$findings"; then
  echo "fuzz: a target found something; see $findings/" >&2
  for f in "$findings"/*.log; do
    grep -q -E 'ERROR|broken promise|Test unit written' "$f" && { echo "== $f" >&2; tail -40 "$f" >&2; }
  done
  exit 1
fi
