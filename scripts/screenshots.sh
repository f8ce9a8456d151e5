#!/usr/bin/env bash
# Makes the README's pictures: the bot plays a level in the window on a virtual display, and the
# game writes level_start.png, level_fat.png, level_skinny.png, level_end.png and game_over.png into
# docs/screenshots (or the folder given). The level and the seed are fixed, so the pictures
# change only when the game's look does.
#   scripts/screenshots.sh [FOLDER] [LEVEL]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
out=${1:-docs/screenshots}
level=${2:-Quarry}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_BUILD_TESTS=OFF -DRUNNER_BUILD_BENCH=OFF -DRUNNER_CREATIVE_TOOLS=OFF >/dev/null
cmake --build build/run -j "$jobs" --target runner >/dev/null
source scripts/virtual_display.sh
start_virtual_display
data=$(mktemp -d)
trap 'rm -rf "$data"; kill "$virtual_display_pid" 2>/dev/null || true' EXIT
# No tracker (nothing listens on port 9): the game starts offline; the pictures need nothing of it.
TOVAN_GM_SECRET_KEY=unused build/run/apps/runner/runner --data-dir "$data" --autoplay --fast --seed 7 \
  --level "$level" --window 540x960 --screenshots "$out" --tracker-url http://127.0.0.1:9/tracker
