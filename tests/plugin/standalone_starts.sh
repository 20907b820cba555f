#!/usr/bin/env bash
# Starts the standalone program on a virtual X display with no audio device, checks that its
# window "Corvane Sequencer" is up and that it is still running after a few seconds, then ends it.
# Usage: standalone_starts.sh <path of the "Corvane Sequencer" program>
set -euo pipefail

program="$1"
[ -x "$program" ] || { echo "not an executable: $program" >&2; exit 2; }

# A private home, so that the program's ".settings" file does not land in the user's.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

HOME="$home" xvfb-run -a bash -c '
    "$1" &
    pid=$!
    sleep 4
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" && status=0 || status=$?
        echo "the program ended by itself (status $status)" >&2
        exit 1
    fi
    windows="$(xwininfo -root -tree)"
    kill "$pid"
    wait "$pid" || true
    if ! grep -q "\"Corvane Sequencer\": (" <<<"$windows"; then
        echo "no window titled \"Corvane Sequencer\"; the windows were:" >&2
        echo "$windows" >&2
        exit 1
    fi
    echo "window \"Corvane Sequencer\" up and still running after 4 s; ended it"
' standalone "$program"
