#!/usr/bin/env bash
# Seen as a user sees it: starts the standalone program on a virtual X display, finds the editor
# in a screenshot of its window, clicks controls with xdotool at their design coordinates (times
# the window's scale) and checks from later screenshots that they changed as they should.
#
# Usage: standalone_clicks.sh <path of the "Corvane Sequencer" program>
# Needs xvfb-run, xdotool and ImageMagick's import and convert.
set -euo pipefail
source "$(dirname "$0")/private_audio.sh"

if [ "${1:-}" != "--on-display" ]; then
    program="$1"
    [ -x "$program" ] || { echo "not an executable: $program" >&2; exit 2; }
    for tool in xvfb-run xdotool import convert; do
        command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
    done
    # A private home (settings, look file) and a scratch folder for the screenshots.
    home="$(mktemp -d)"
    scratch="$(mktemp -d)"
    trap 'rm -rf "$home" "$scratch"' EXIT
    # An ALSA output of the test's own that discards the sound, so that the program has an audio
    # device and its processor plays blocks (without one, PLAY could never light). It is not
    # paced by a clock, so the program's audio thread runs flat out for the few seconds the test
    # takes. (Not at a lower priority: on a loaded machine that would starve the window too.)
    private_audio "$home"
    HOME="$home" xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --on-display "$program" "$scratch"
    exit $?
fi

program="$2"
scratch="$3"

# Design colours of the light look.
accent="255 106 26"  # lit controls, the logo bar
face="255 255 255"   # an unlit control
shade="211 215 221"  # an off step in the grid's first group of four
panel="246 247 248"  # the lane view's background

# CORVANE_PROGRAM_RUNNER: what starts the program, if not the program itself ("wine" for the
# Windows one, tests/windows/standalone_starts_wine.sh). JUCE's own export dialog, even where
# zenity or kdialog is installed.
PATH="$(dirname "$0")/../support/own-dialogs:$PATH" ${CORVANE_PROGRAM_RUNNER:-} "$program" >"$scratch/program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$scratch/shot.png" ] && cp "$scratch/shot.png" "${TMPDIR:-/tmp}/standalone_clicks_failure.png" &&
        echo "last screenshot: ${TMPDIR:-/tmp}/standalone_clicks_failure.png" >&2
    exit 1
}

shoot() { import -window root "$scratch/shot.png"; }

# "r g b" of one screen pixel of the last screenshot.
pixel() {
    convert "$scratch/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}

# Arithmetic in floating point.
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
round() { awk "BEGIN { printf \"%d\", $1 + 0.5 }"; }

# True when two "r g b" colours differ by at most 24 in every channel (anti-aliasing, rounding).
near() {
    local a=($1) b=($2)
    for i in 0 1 2; do
        local d=$((a[i] - b[i]))
        [ "${d#-}" -le 24 ] || return 1
    done
}

# The window: the shown one of that name (under Wine a window made early can be replaced).
find_window() { xdotool search --onlyvisible --name '^Corvane Sequencer$' 2>/dev/null | tail -n 1 || true; }
window=""
for _ in $(seq 1 60); do
    window="$(find_window)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
    sleep 0.5
done
[ -n "$window" ] || fail "no window titled \"Corvane Sequencer\""

# The editor: its logo bar (design 12, 12, 5 x 34, accent) is the only accent in the window's
# corner above design y 70 and left of design x 60 (the window's frame and title bar aside), so
# its box there gives the editor's origin and scale.
origin=""
for _ in $(seq 1 60); do
    # Asked each time: a window just made may not have its final place and size yet.
    window="$(find_window)"
    [ -n "$window" ] || { sleep 0.5; continue; }
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || echo X=0 Y=0 WIDTH=1280 HEIGHT=760)"
    guess=$(calc "$WIDTH / 1280")
    shoot
    strip=$(round "60 * $guess")
    corner=$(round "$HEIGHT - 760 * $guess + 70 * $guess")
    box=$(convert "$scratch/shot.png" -crop "${strip}x${corner}+${X}+${Y}" +repage \
        -fuzz 6% -fill black +opaque "rgb(${accent// /,})" -fill white -opaque "rgb(${accent// /,})" \
        -format '%@' info: 2>/dev/null || true)
    if [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && [ "${BASH_REMATCH[2]}" -gt 10 ]; then
        scale=$(calc "${BASH_REMATCH[2]} / 34")
        ox=$(calc "$X + ${BASH_REMATCH[3]} - 12 * $scale")
        oy=$(calc "$Y + ${BASH_REMATCH[4]} - 12 * $scale")
        # The editor fills the window but for its frame: the two scales must agree.
        if awk "BEGIN { d = $scale - $guess; exit !(d < 0.05 && d > -0.05) }"; then
            origin=yes
            break
        fi
    fi
    sleep 0.5
done
[ -n "$origin" ] || fail "no logo bar in the window"
printf 'editor at %.0f,%.0f, scale %.3f\n' "$ox" "$oy" "$scale"
# CORVANE_EDITOR_ONLY=1 (the Windows program under Wine, whose windows show nothing new after
# their first paint, tests/windows/standalone_starts_wine.sh): the editor found, the program must still run and then end by itself, with status 0,
# once the close button in its title bar (right end, 12 pixels in from the corner) is pressed.
# Wine without a window manager waits 2 s on each window it hides, so the end may take a while.
if [ "${CORVANE_EDITOR_ONLY:-0}" = 1 ]; then
    kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
    echo "the editor is up and the program still runs"
    xdotool mousemove --sync "$((X + WIDTH - 12))" "$((Y + 12))" click 1
    for _ in $(seq 1 120); do
        if ! kill -0 "$pid" 2>/dev/null; then
            trap - EXIT
            wait "$pid" && status=0 || status=$?
            [ "$status" -eq 0 ] || fail "the program ended with status $status after its close button"
            echo "the close button ended the program (status 0)"
            exit 0
        fi
        sleep 0.5
    done
    fail "the program still runs 60 s after its close button was pressed"
fi

# Screen position of a design point.
at() { echo "$(round "$ox + $1 * $scale") $(round "$oy + $2 * $scale")"; }

# Fails unless the probe point (screen qx qy) shows the colour now. Arguments: name, gesture, colour.
# Sets seen.
expect_before() {
    shoot
    seen="$(pixel "$qx" "$qy")"
    near "$seen" "$3" || fail "$1: before the $2 the colour is ($seen), not ($3)"
}

# Waits up to 10 s for the probe point (screen qx qy) to show the colour; true once it does.
# Arguments: name, gesture, colour before, colour after. Sets seen.
await_colour() {
    for _ in $(seq 1 40); do
        sleep 0.25
        shoot
        seen="$(pixel "$qx" "$qy")"
        if near "$seen" "$4"; then
            echo "$1: ($3) became ($seen) after the $2"
            return 0
        fi
    done
    return 1
}

# Presses at one design point, then waits for the probe point to show the expected colour; one retry.
# Arguments: name, click x y, probe x y, colour before, colour after.
click_and_check() {
    local name="$1" cx="$2" cy="$3" px="$4" py="$5" before="$6" after="$7"
    read -r sx sy <<<"$(at "$cx" "$cy")"
    read -r qx qy <<<"$(at "$px" "$py")"
    expect_before "$name" click "$before"
    for attempt in 1 2; do
        xdotool mousemove --sync "$sx" "$sy" click 1
        await_colour "$name" click "$before" "$after" && return 0
        echo "$name: not yet ($seen) after attempt $attempt" >&2
    done
    fail "$name: the colour stayed ($seen), expected ($after)"
}

# Drags from one design point to another with the button held, then checks the probe colour.
drag_and_check() {
    local name="$1" fx="$2" fy="$3" tx="$4" ty="$5" px="$6" py="$7" before="$8" after="$9"
    read -r sx sy <<<"$(at "$fx" "$fy")"
    read -r ex ey <<<"$(at "$tx" "$ty")"
    read -r qx qy <<<"$(at "$px" "$py")"
    expect_before "$name" drag "$before"
    xdotool mousemove --sync "$sx" "$sy" mousedown 1
    for step in 1 2 3 4; do
        xdotool mousemove --sync "$(round "$sx + ($ex - $sx) * $step / 4")" "$(round "$sy + ($ey - $sy) * $step / 4")"
        sleep 0.05
    done
    xdotool mouseup 1
    await_colour "$name" drag "$before" "$after" && return 0
    fail "$name: the colour stayed ($seen), expected ($after)"
}

# Scene 1 (396, 54, 54 x 22): empty, so a press stores the pattern there and lights it at once.
# The probe is left of its centred label.
click_and_check "scene 1" 423 65 401 65 "$face" "$accent"

# PLAY (214, 10, 58 x 38): lit once the processor plays blocks.
click_and_check "PLAY" 243 29 219 29 "$face" "$accent"
# PLAY again: stopped, so that no playhead tints the grid below.
click_and_check "PLAY off" 243 29 219 29 "$accent" "$face"

# Step 2 of track 1 in the grid (334, 82, 936 x 480; 16 columns of 58.5, rows of 30): off in the
# starter pattern, so a press lights it with the row's velocity 118: the cell colour taken
# 0.3 + 0.7 x 118 / 127 of the way to the accent.
click_and_check "grid step 2 of track 1" 422 97 422 97 "$shade" "254 113 37"

# The lane view (334, 594, 936 x 110) now shows track 1's velocities: step 1's bar (118) fills the
# probe point; dragging it down to the bottom lowers it below the probe, which shows the panel.
drag_and_check "velocity bar of step 1" 363 624 363 700 363 634 "$accent" "$panel"

# True once the X keyboard focus is on the window (its id), within 10 s. Keys go to the focused
# window, so a key pressed before its window holds the focus is the previous window's.
await_focus() {
    for _ in $(seq 1 40); do
        [ "$(xdotool getwindowfocus -f 2>/dev/null || true)" = "$1" ] && return 0
        sleep 0.25
    done
    return 1
}

# EXPORT MIDI (976, 54, 96 x 22) opens the export dialog in a window of its own; Escape cancels it.
# The keyboard is the editor's again then: space starts the pattern and PLAY lights, and space
# stops it again.
read -r sx sy <<<"$(at 1024 65)"
xdotool mousemove --sync "$sx" "$sy" click 1
dialog=""
for _ in $(seq 1 40); do
    dialog="$(xdotool search --onlyvisible --name '^Export MIDI$' 2>/dev/null | head -n 1 || true)"
    [ -n "$dialog" ] && break
    sleep 0.25
done
[ -n "$dialog" ] || fail "EXPORT MIDI opened no dialog"
# A window is shown (and so found) a moment before it takes the focus; a sanitized program on a
# loaded machine may take a while.
await_focus "$dialog" || fail "the export dialog never took the keyboard focus"
echo "export dialog open"
# JUCE's dialog now and then misses the first key that reaches it while it is still settling (seen
# under ThreadSanitizer on a loaded machine: the dialog stayed open however long one waited, and a
# second Escape closed it), so Escape is pressed again, as a user would, while the dialog stays.
dialog_open() { xdotool search --name '^Export MIDI$' >/dev/null 2>&1; }
for attempt in 1 2 3; do
    xdotool key Escape
    for _ in $(seq 1 20); do
        dialog_open || break
        sleep 0.25
    done
    dialog_open || break
    echo "the export dialog is still open after Escape $attempt" >&2
done
dialog_open && fail "Escape left the export dialog open"
echo "export dialog cancelled"
# The dialog's end reaches the editor through the message loop, which hands the focus back to the
# editor's window. Without that the focus stays on the desktop and the key is lost.
await_focus "$window" || fail "the keyboard focus did not come back to the editor's window"

# Presses a key, then waits for the probe point to show the expected colour.
# Arguments: name, key, probe x y, colour before, colour after.
key_and_check() {
    local name="$1" key="$2" px="$3" py="$4" before="$5" after="$6"
    read -r qx qy <<<"$(at "$px" "$py")"
    expect_before "$name" "$key key" "$before"
    xdotool key "$key"
    await_colour "$name" "$key key" "$before" "$after" && return 0
    fail "$name: the colour stayed ($seen), expected ($after)"
}

key_and_check "PLAY by space after the dialog" space 219 29 "$face" "$accent"
key_and_check "PLAY off by space" space 219 29 "$accent" "$face"

expect_no_system_audio "$pid" || fail "the program met the machine's audio setup"
echo "all clicks seen"
