#!/usr/bin/env bash
# Photographs the restart button's looks under a private X server into
# docs/restart-button.png. Needs Xvfb, xdotool and imagemagick's import.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
cd "$root"
cmake --build build --target restart_button_gallery >/dev/null

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 800x400x24 -nolisten tcp &
xvfb=$!
out="$(mktemp)"
cleanup() {
    [ -n "${gallery:-}" ] && kill "$gallery" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -f "$out"
}
trap cleanup EXIT
sleep 1

DISPLAY="$display" QT_QPA_PLATFORM=xcb build/tests/restart_button_gallery >"$out" &
gallery=$!
for _ in $(seq 50); do
    grep -q '^HOVER' "$out" && break
    sleep 0.1
done
read -r _ x y < <(grep '^HOVER' "$out")
# Move in two steps: the first move starts the hover tracking, the pause reports it.
DISPLAY="$display" xdotool mousemove "$((x - 5))" "$y"
sleep 0.2
DISPLAY="$display" xdotool mousemove "$x" "$y"
sleep 0.8
window="$(DISPLAY="$display" xdotool search --name 'restart button looks' | head -n1)"
mkdir -p docs
DISPLAY="$display" import -window "$window" docs/restart-button.png
echo "wrote docs/restart-button.png"
