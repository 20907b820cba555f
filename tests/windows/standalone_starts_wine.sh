#!/usr/bin/env bash
# The standalone program's screenshot test (tests/plugin/standalone_clicks.sh) for the Windows
# program: its window and the editor in it are found in screenshots, as on Linux, and its close
# button ends it. The clicks on the editor are left out: JUCE 7 repaints a Windows window on the
# display's vertical blank (DXGI's WaitForVBlank), which Wine 8 does not implement, so under Wine
# a window shows nothing new after its first paint. Run inside tests/windows/wine-run, which gives
# the display and the Wine prefix.
# Usage: standalone_starts_wine.sh <standalone_clicks.sh> <Corvane Sequencer.exe>
set -euo pipefail
clicks="$1"
program="$2"
[ -f "$program" ] || { echo "not a file: $program" >&2; exit 2; }

source "$(dirname "$clicks")/private_audio.sh"

folder="$(mktemp -d)"
scratch="$(mktemp -d)"
trap 'rm -rf "$folder" "$scratch"' EXIT
# As on Linux, an ALSA output of the test's own that discards the sound, which Wine's ALSA driver
# offers the program as its audio device (Wine's PulseAudio driver is switched off by wine-run).
private_audio "$folder"
CORVANE_PROGRAM_RUNNER=wine CORVANE_EDITOR_ONLY=1 "$clicks" --on-display "$program" "$scratch"
