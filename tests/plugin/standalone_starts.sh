#!/usr/bin/env bash
# Starts the standalone program on a virtual X display with a private null audio device, checks
# that its window "Corvane Sequencer" is up, holds the editor at its design size of 1280 x 760,
# that the program is still running after a few seconds and has loaded none of the machine's
# audio plug-ins, then ends it.
# Usage: standalone_starts.sh <path of the "Corvane Sequencer" program>
set -euo pipefail

program="$1"
[ -x "$program" ] || { echo "not an executable: $program" >&2; exit 2; }

# A private home, so that the program's ".settings" file does not land in the user's, and audio
# devices of the test's own.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
audio_setup="$(dirname "$0")/private_audio.sh"
source "$audio_setup"
private_audio "$home"

# JUCE's standalone window draws its own frame around the editor: a 4-pixel border on every side
# and a 26-pixel title bar. So the 1280 x 760 editor makes a window of 1288 x 794.
expected_window="1288x794"

HOME="$home" xvfb-run -a -s "-screen 0 1920x1200x24" bash -c '
    source "$3"
    "$1" &
    pid=$!
    sleep 4
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" && status=0 || status=$?
        echo "the program ended by itself (status $status)" >&2
        exit 1
    fi
    windows="$(xwininfo -root -tree)"
    expect_no_system_audio "$pid" && audio=ok || audio=""
    kill "$pid"
    wait "$pid" || true
    window="$(grep "\"Corvane Sequencer\": (" <<<"$windows" || true)"
    if [ -z "$window" ]; then
        echo "no window titled \"Corvane Sequencer\"; the windows were:" >&2
        echo "$windows" >&2
        exit 1
    fi
    size="$(grep -oE "[0-9]+x[0-9]+[+-]" <<<"$window" | head -n 1 | tr -d "+-")"
    if [ "$size" != "$2" ]; then
        echo "the window is $size, not $2 (the 1280 x 760 editor in its frame): $window" >&2
        exit 1
    fi
    [ -n "$audio" ] || exit 1
    echo "window \"Corvane Sequencer\" up at $size (the editor at 1280 x 760) and still running after 4 s; ended it"
' standalone "$program" "$expected_window" "$audio_setup"
