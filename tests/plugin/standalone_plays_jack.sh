#!/usr/bin/env bash
# Plays the standalone program through JACK and checks what a listener would hear.
#
# It starts a private JACK server with the dummy driver (no sound card), a virtual X display, and
# the program with a private HOME whose settings select that server as its audio device. Then it
# records the program's two output ports while it presses space in the program's window, waits,
# and presses space again. The recording must hold the starter pattern: sound in both channels,
# no NaN, silence before the first press, kicks on every beat at the default 124 BPM from the first
# sound on, and silence again after the second press. One retry, with the program started afresh,
# for a take spoilt by load (an xrun or a late key press). Every process it starts is stopped.
#
# Usage: standalone_plays_jack.sh <"Corvane Sequencer" program> <corvane_jack_capture> <corvane_playback_check>
set -euo pipefail

program="$1"
capture="$2"
check="$3"
for tool in "$program" "$capture" "$check"; do
    [ -x "$tool" ] || { echo "not an executable: $tool" >&2; exit 2; }
done
for tool in jackd jack_wait jack_lsp Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (./scripts/setup installs it)" >&2; exit 2; }
done

# JACK keeps the sockets and shared memory of every server and client in /dev/shm, and names a
# client's after the client alone: two of these tests at once (another checkout, another build
# tree), each with a server of its own, still meet there, as the program's client name is fixed.
# So the test runs in a mount namespace with a /dev/shm of its own where the system allows one
# (as root, or through a user namespace), and otherwise waits its turn for a machine-wide lock.
if [ -z "${CORVANE_JACK_TEST_ALONE:-}" ]; then
    export CORVANE_JACK_TEST_ALONE=1
    for as_user in "" --map-root-user; do
        if unshare --mount $as_user -- sh -c 'mount -t tmpfs tmpfs /dev/shm' 2>/dev/null; then
            exec unshare --mount $as_user -- sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"' \
                private-shm "$0" "$@"
        fi
    done
    exec flock --close --timeout 240 "${TMPDIR:-/tmp}/corvane-jack-test.lock" "$0" "$@"
fi

rate=48000
period=4096 # long periods (85 ms): a loaded machine rarely misses one
client="Corvane Sequencer"
minimum_kicks=8 # the presses are 5 s apart: about 10 beats at 124 BPM

work="$(mktemp -d)"
started=() # process ids, stopped in reverse order on exit

# SIGTERM, and SIGKILL for a process that has not ended 10 s later.
stop_process() {
    kill "$1" 2>/dev/null || return 0
    timeout 10 tail --pid="$1" -f /dev/null || kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

cleanup() {
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        stop_process "${started[i]}"
    done
    rm -rf "$work"
}
trap cleanup EXIT

show_log() {
    echo "--- $1" >&2
    cat "$work/$1" >&2 || true
}

# Waits up to $1 seconds for the command after it to succeed.
wait_until() {
    local seconds="$1"
    shift
    for ((tick = 0; tick < seconds * 10; tick++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The JACK server, on a name of its own, so that neither a user's server nor a parallel test meets it.
export JACK_DEFAULT_SERVER="corvane-test-$$"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
# Its ALSA devices are the test's own too (JUCE lists them beside JACK's).
source "$(dirname "$0")/private_audio.sh"
private_audio "$work"
jackd --no-realtime --timeout 10000 -d dummy --rate "$rate" --period "$period" \
    --wait $((period * 1000000 / rate)) >"$work/jackd.log" 2>&1 &
started+=($!)
# Every client here has a name of its own too: clients of one name on two servers at once
# disturb each other (the program's own client name is the exception).
if ! jack_wait --name "corvane-wait-$$" --wait --timeout 30 >/dev/null 2>&1; then
    echo "the JACK server $JACK_DEFAULT_SERVER did not start" >&2
    show_log jackd.log
    exit 1
fi

# A virtual display of its own, away from ":0", where a process without DISPLAY would look. Xvfb
# reports the number through -displayfd once it accepts clients, and exits when it is taken.
start_display() {
    local first=$((200 + $$ % 400))
    for ((display = first; display < first + 40; display++)); do
        : >"$work/display"
        Xvfb ":$display" -displayfd 3 -nolisten tcp -screen 0 1600x1200x24 3>"$work/display" \
            >"$work/xvfb.log" 2>&1 &
        local pid=$!
        for ((tick = 0; tick < 300; tick++)); do
            if grep -q . "$work/display"; then
                started+=("$pid")
                export DISPLAY=":$display"
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        stop_process "$pid"
    done
    return 1
}
if ! start_display; then
    echo "Xvfb did not start" >&2
    show_log xvfb.log
    exit 1
fi

# JUCE's standalone client keeps its device state in ~/.config/<program name>.settings, as the
# XML that juce::AudioDeviceManager::createStateXml writes, under the key "audioSetup".
home="$work/home"
mkdir -p "$home/.config"
cat >"$home/.config/Corvane Sequencer.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>
  </VALUE>
</PROPERTIES>
EOF

# Activates the window as a window manager would (there is none here): the keyboard focus moves
# to it from elsewhere, with the pointer outside the window (Xvfb starts with it in the middle of
# the screen, where the window is). Then leaves the program a moment to hand the focus on to its editor.
focus_window() {
    timeout 10 xdotool mousemove 0 0 && timeout 10 xdotool windowfocus --sync "$1" && sleep 2
}

press_space() {
    if [ "$(timeout 10 xdotool getwindowfocus)" != "$1" ]; then
        focus_window "$1" || return 1
    fi
    timeout 10 xdotool key --clearmodifiers space
}

# One take: the program started afresh, recorded through two presses of space, ended, judged.
# What a take starts, it stops again, whether the take succeeds or not (end_take).
program_pid=""
capture_pid=""

end_take() {
    [ -z "$capture_pid" ] || stop_process "$capture_pid"
    [ -z "$program_pid" ] || stop_process "$program_pid"
    capture_pid=""
    program_pid=""
}

take() {
    local n="$1"
    echo "take $n"
    HOME="$home" "$program" >"$work/program$n.log" 2>&1 &
    program_pid=$!
    started+=("$program_pid")

    local window
    window="$(timeout 60 xdotool search --sync --onlyvisible --name "^$client\$" | head -n 1)" || true
    if [ -z "$window" ]; then
        echo "no window \"$client\" on $DISPLAY" >&2
        return 1
    fi

    # The capture client waits for the program's ports and connects to them.
    rm -f "$work/ready"
    "$capture" "$work/take$n.wav" "$work/ready" "$client:out_1" "$client:out_2" >"$work/capture$n.log" 2>&1 &
    capture_pid=$!
    started+=("$capture_pid")
    if ! wait_until 45 test -e "$work/ready"; then
        echo "the capture client did not start recording; the server's ports were:" >&2
        timeout 10 jack_lsp >&2 || true
        show_log "capture$n.log"
        show_log "program$n.log"
        return 1
    fi

    # Activated only now that the program is up, with its editor showing.
    sleep 1
    focus_window "$window" || { echo "could not focus window $window" >&2; return 1; }
    press_space "$window" || { echo "could not press space in window $window" >&2; return 1; }
    sleep 5
    press_space "$window" || { echo "could not press space in window $window" >&2; return 1; }
    sleep 4

    # It writes the take and ends; a client stuck in JACK is ended after a while.
    kill -INT "$capture_pid" 2>/dev/null || true
    timeout 60 tail --pid="$capture_pid" -f /dev/null || kill -KILL "$capture_pid" 2>/dev/null || true
    local capture_status=0
    wait "$capture_pid" || capture_status=$?
    capture_pid=""
    cat "$work/capture$n.log"
    [ "$capture_status" -eq 0 ] || { echo "the capture client failed (status $capture_status)" >&2; return 1; }

    if ! kill -0 "$program_pid" 2>/dev/null; then
        echo "the program ended by itself during the take" >&2
        show_log "program$n.log"
        return 1
    fi
    expect_no_system_audio "$program_pid" || return 1
    end_take

    timeout 120 "$check" "$work/take$n.wav" "$minimum_kicks"
}

attempt() {
    local status=0
    take "$1" || status=$?
    end_take
    return "$status"
}

if attempt 1 || attempt 2; then
    echo "the program played the starter pattern through JACK, and stopped"
else
    exit 1
fi
