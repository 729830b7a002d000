#!/usr/bin/env bash
# Refreshes docs/screenshot.png: starts the editor on a virtual display, waits for its window
# and for the first frames, and captures the window.
# Usage: tools/screenshot.sh [path to ridgemere, default build/release/host/ridgemere] [seconds]
# Needs xvfb, x11-utils and imagemagick (a development tool only, not installed by setup).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--inside" ]; then
    binary="$(realpath "${1:-build/release/host/ridgemere}")"
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" --inside "$binary" "${2:-8}"
fi
binary="$2"
settle="$3"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$binary" &
pid=$!

window=""
for _ in $(seq 1 300); do
    window="$(xwininfo -root -tree | awk '/"Ridgemere": \("ridgemere"/ {print $1; exit}')"
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "error: no Ridgemere window appeared" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
fi
sleep "$settle"

mkdir -p docs
import -window "$window" -strip docs/screenshot.png
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "wrote docs/screenshot.png"
