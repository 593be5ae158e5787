#!/usr/bin/env bash
# Takes the pictures of docs/screenshots anew: every scene of the table below
# at 1280x720 in a virtual display, on fresh saved values and a fixed seed, so
# a picture changes only when what the scene draws changes.
#
#   scripts/screenshots.sh [BINARY]     (default build/release/app/arcade7)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/app/arcade7}
[[ -x $bin ]] || { echo "no program at $bin; build it first (make build)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/install-deps.sh)" >&2; exit 1; }

out=docs/screenshots
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# file scene frames
shots=(
  "launcher Launcher 90"
  "hub_layout_1 GameStart1 120"
  "hub_layout_2 GameStart2 120"
  "slap_intro __QuillmothIntroStatic 60"
  "slap_splash Splash 25"
  "slap_main_menu MainScene 120"
  "slap_hand_selection HandSelectionScene 120"
  "slap_match Level 240"
  "toy_menu MNMainMenu 120"
  "toy_level MNSampleScene 240"
  "jump_menu JYMainMenu 120"
  "jump_modes 1PlayerModeMenu 120"
  "jump_stage S1-1 240"
  "tail_menu MainMenu 120"
  "tail_level SampleScene 240"
  "tail_team TEAM 240"
  "knockout_level LXZZ 360"
  "snowball_name EnterName 120"
  "snowball_level XQs1 240"
  "throw_menu WXGMainMenu 120"
  "throw_level s1 240"
  "throw_podium Paudium 120"
)

for shot in "${shots[@]}"; do
  read -r file scene frames <<<"$shot"
  rm -rf "$scratch/data"
  if ! xvfb-run -a -s "-screen 0 1280x720x24" "$bin" --scene "$scene" --frames "$frames" \
      --seed 7 --data-dir "$scratch/data" --set host.silent=1 \
      --screenshot "$out/$file.png" >"$scratch/log" 2>&1; then
    echo "$scene: the program failed:" >&2
    cat "$scratch/log" >&2
    exit 1
  fi
  echo "$out/$file.png ($scene)"
done
