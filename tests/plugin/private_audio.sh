# Sourced by the scripts that start the standalone program: its audio devices become the test's
# own, whatever the machine has.
#
# private_audio <folder> writes an ALSA configuration into the folder whose only device is the
# default output, a null device that discards the sound (not paced by a clock), and makes it the
# whole of ALSA's configuration: neither the system's nor the user's is read, so no ALSA plug-in
# of the machine (PulseAudio's, JACK's) is loaded while JUCE lists and opens its devices. Unless
# the caller has chosen a JACK server already, JACK is pointed at a server name of this run that
# nothing serves, and may not start one, so the program never meets a user's JACK server either.
private_audio() {
    local folder="$1"
    printf 'pcm.!default {\n    type null\n}\n' >"$folder/asound.conf"
    export ALSA_CONFIG_PATH="$folder/asound.conf"
    export JACK_DEFAULT_SERVER="${JACK_DEFAULT_SERVER:-corvane-no-server-$$}"
    export JACK_NO_START_SERVER=1
}

# Fails (status 1, with a message) when the running process has loaded an ALSA plug-in or the
# PulseAudio client library: then it met the machine's audio setup after all.
expect_no_system_audio() {
    local loaded
    loaded="$(grep -oE '[^/]*(libasound_module_|libpulse)[^/]*$' "/proc/$1/maps" | sort -u || true)"
    if [ -n "$loaded" ]; then
        echo "the program loaded the machine's audio plug-ins:" $loaded >&2
        return 1
    fi
}
