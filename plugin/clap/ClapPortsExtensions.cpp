// What the host may connect: no audio input, one stereo main output "Output", one note input that
// takes CLAP notes and MIDI, one MIDI note output; and the names of the notes that select scenes.

#include "plugin/clap/ClapExtensions.h"
#include "plugin/clap/ClapInstance.h"

#include <cstring>

namespace
{
// Ids must differ only within one list: audio and note ports are separate lists, and inputs and
// outputs are numbered apart, so all three can be 0.
constexpr clap::Id mainOutputId = 0, noteInputId = 0, noteOutputId = 0;
constexpr int sceneCount = 8;
constexpr int16_t firstSceneNote = 24; // notes 24..31 select scenes 1..8

void copyName (const juce::String& name, char* buffer)
{
    // The buffer must hold nameSize bytes. That limit includes the closing zero, so a longer name
    // is cut short but still terminated.
    name.copyToUTF8 (buffer, clap::nameSize);
}
} // namespace

const clap::PluginAudioPorts ClapExtensions::audioPorts = {
    // count
    [] (const clap::Plugin*, bool isInput) { return isInput ? 0u : 1u; },
    // get
    [] (const clap::Plugin* p, uint32_t index, bool isInput, clap::AudioPortInfo* info)
    {
        if (isInput || index != 0 || info == nullptr)
            return false;
        std::memset (info, 0, sizeof (*info));
        info->id = mainOutputId;
        // A processor without an output bus gives null here, and the port then falls back to a
        // fixed name.
        const auto* bus = ClapInstance::of (p).audioProcessor().getBus (false, 0);
        copyName (bus != nullptr ? bus->getName() : juce::String ("Output"), info->name);
        info->flags = clap::audioPortIsMain;
        info->channel_count = 2;
        info->port_type = clap::portStereo;
        // With no audio input there is no port whose buffer this output could share.
        info->in_place_pair = clap::invalidId;
        return true;
    },
};

const clap::PluginNotePorts ClapExtensions::notePorts = {
    // count
    [] (const clap::Plugin*, bool) { return 1u; },
    // get
    [] (const clap::Plugin*, uint32_t index, bool isInput, clap::NotePortInfo* info)
    {
        if (index != 0 || info == nullptr)
            return false;
        std::memset (info, 0, sizeof (*info));
        if (isInput)
        {
            info->id = noteInputId;
            // CLAP notes are accepted too, but applyInputEvent turns them into MIDI anyway, so
            // MIDI is the preferred form.
            info->supported_dialects = clap::noteDialectClap | clap::noteDialectMidi;
            info->preferred_dialect = clap::noteDialectMidi;
            copyName ("MIDI Input", info->name);
        }
        else
        {
            info->id = noteOutputId;
            // sendMidiOutput emits nothing but MIDI events, so no other dialect may be announced
            // here.
            info->supported_dialects = clap::noteDialectMidi;
            info->preferred_dialect = clap::noteDialectMidi;
            copyName ("MIDI Output", info->name);
        }
        return true;
    },
};

const clap::PluginNoteName ClapExtensions::noteName = {
    // count
    [] (const clap::Plugin*) { return static_cast<uint32_t> (sceneCount); },
    // get
    [] (const clap::Plugin*, uint32_t index, clap::NoteName* name)
    {
        if (index >= static_cast<uint32_t> (sceneCount) || name == nullptr)
            return false;
        std::memset (name, 0, sizeof (*name));
        copyName ("Scene " + juce::String (index + 1), name->name);
        name->port = 0;
        // Index 0 gives key 24 with the name "Scene 1", index 7 gives key 31 with "Scene 8".
        name->key = static_cast<int16_t> (firstSceneNote + static_cast<int16_t> (index));
        // -1 is CLAP's wildcard: the name holds on every channel of note port 0.
        name->channel = -1;
        return true;
    },
};
