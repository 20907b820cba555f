/*
 * Declares the binary contract between a host and this plug-in: plain records of data and function
 * pointers, with the numbers and strings both sides compare. Control starts at the entry record,
 * whose factory lookup leads to descriptors and to the creation of an instance; plug-in and host
 * then hold a pointer to each other's record. Further abilities are looked up by string id through
 * the two get_extension pointers. Each audio block reaches the plug-in as one process record that
 * points to buffers, transport and event lists. Nothing here has behaviour, so member order,
 * member width and constant values are the whole content, and the checks at the end stop the build
 * when a checked size or offset moves.
 */
#pragma once

// The part of the CLAP 1.2 plug-in ABI that this plug-in speaks: the entry, the plug-in factory,
// the descriptor, the plug-in and host records, events, the process record, streams and the
// extensions it offers or asks the host for. Written from the ABI's documentation; the records are
// laid out exactly as the C ABI lays them out (checked below), so they cross the module boundary
// as they are. Field names follow the ABI's own, so each record can be read against it.

#include <cstddef>
#include <cstdint>

namespace clap
{
// The ABI revision this module implements.
inline constexpr uint32_t versionMajor = 1, versionMinor = 2, versionRevision = 0;

// Names travel inside the records as fixed arrays, so the size is part of every layout that holds
// one. A writer has room for 255 bytes of text and the zero.
inline constexpr uint32_t nameSize = 256;  // fixed name buffers, terminating zero included
inline constexpr uint32_t pathSize = 1024; // fixed path buffers

using Id = uint32_t;
// The largest 32-bit value, 4294967295, is reserved as "no id", so no port, parameter or timer may
// use it.
inline constexpr Id invalidId = UINT32_MAX;

// Three 32-bit values with 4-byte alignment make 12 bytes. Where a pointer follows, as in the
// entry, descriptor and host records, the compiler adds 4 bytes of padding and the pointer lands
// at 16.
struct Version
{
    uint32_t major, minor, revision;
};

// Declared ahead because the records refer to each other by pointer: the factory takes a Host and
// returns a Plugin before either is defined.
struct Host;
struct Plugin;
struct Process;

//------------------------------------------------------------------------------------------------
// Module entry and factory.

struct PluginEntry
{
    Version clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit)();
    // Returns an untyped pointer that the host casts according to the id it asked for, so the
    // record returned must match that id exactly; an unknown id gets null.
    const void* (*get_factory) (const char* factory_id);
};

// Ids such as this one are compared by their text, not by address: the host's string lives in
// another module.
inline constexpr const char* pluginFactoryId = "clap.plugin-factory";

// The host reads these strings through bare pointers, so whoever fills the record must keep them
// alive for as long as the host can reach it.
struct PluginDescriptor
{
    Version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // ends with a null entry
};

// Valid indices run from 0 to get_plugin_count - 1. The id in the chosen descriptor is what comes
// back as plugin_id in create_plugin.
struct PluginFactory
{
    uint32_t (*get_plugin_count) (const PluginFactory* factory);
    const PluginDescriptor* (*get_plugin_descriptor) (const PluginFactory* factory, uint32_t index);
    const Plugin* (*create_plugin) (const PluginFactory* factory, const Host* host, const char* plugin_id);
};

//------------------------------------------------------------------------------------------------
// Host and plug-in.

struct Host
{
    Version clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension) (const Host* host, const char* extension_id);
    void (*request_restart) (const Host* host);
    void (*request_process) (const Host* host);
    void (*request_callback) (const Host* host);
};

using ProcessStatus = int32_t;
// The value 0 means an error, so a process function that returns a zero-initialised status reports
// failure, not "carry on".
inline constexpr ProcessStatus processError = 0, processContinue = 1, processContinueIfNotQuiet = 2,
                               processTail = 3, processSleep = 4;

// One instance, with plugin_data as the way back from the C callbacks to the plug-in's own object.
// Calls nest: init first and destroy last, activate and deactivate inside them, and
// start_processing and stop_processing inside those, around the process calls. The sample rate and
// block limits given to activate hold until deactivate.
struct Plugin
{
    const PluginDescriptor* desc;
    void* plugin_data;
    bool (*init) (const Plugin* plugin);
    void (*destroy) (const Plugin* plugin);
    bool (*activate) (const Plugin* plugin, double sample_rate, uint32_t min_frames_count,
                      uint32_t max_frames_count);
    void (*deactivate) (const Plugin* plugin);
    bool (*start_processing) (const Plugin* plugin);
    void (*stop_processing) (const Plugin* plugin);
    void (*reset) (const Plugin* plugin);
    ProcessStatus (*process) (const Plugin* plugin, const Process* process);
    const void* (*get_extension) (const Plugin* plugin, const char* id);
    void (*on_main_thread) (const Plugin* plugin);
};

//------------------------------------------------------------------------------------------------
// Events.

inline constexpr uint16_t coreEventSpaceId = 0;

// Comes first in every event, so a pointer to the header is also a pointer to the whole event.
// Check space_id before type, since type numbers have a meaning only within their space, and cast
// to the full record only after both match.
struct EventHeader
{
    uint32_t size; // of the whole event, header included
    uint32_t time; // sample offset within the block
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

// These numbers are exchanged with the host, so they may not be renumbered or reordered.
enum EventType : uint16_t
{
    eventNoteOn = 0,
    eventNoteOff = 1,
    eventNoteChoke = 2,
    eventNoteEnd = 3,
    eventNoteExpression = 4,
    eventParamValue = 5,
    eventParamMod = 6,
    eventParamGestureBegin = 7,
    eventParamGestureEnd = 8,
    eventTransport = 9,
    eventMidi = 10,
    eventMidiSysex = 11,
    eventMidi2 = 12,
};

inline constexpr uint32_t eventIsLive = 1u << 0, eventDontRecord = 1u << 1;

// The address fields are signed so that -1 can act as a wildcard; match each one separately, as an
// event may name a key and leave note_id open.
struct EventNote
{
    EventHeader header;
    int32_t note_id; // -1: unspecified
    int16_t port_index;
    int16_t channel; // 0..15, -1: any
    int16_t key;     // 0..127, -1: any
    double velocity; // 0..1
};

struct EventParamValue
{
    EventHeader header;
    Id param_id;
    // Hands back the pointer the plug-in gave in ParamInfo for this parameter, which saves a
    // lookup. It can be null, and then param_id has to find the parameter.
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value; // plain value
};

struct EventParamGesture
{
    EventHeader header;
    Id param_id;
};

using BeatTime = int64_t; // fixed point, beatTimeFactor per quarter note
using SecTime = int64_t;  // fixed point, secTimeFactor per second
// The factor is 2^31, so 1.5 quarter notes are stored as 3221225472. Convert by dividing as a
// double; an integer division would drop the fraction of the beat.
inline constexpr int64_t beatTimeFactor = int64_t (1) << 31, secTimeFactor = int64_t (1) << 31;

// The first four bits say which fields of the transport event hold something: tempo, for instance,
// is to be read only when transportHasTempo is set. The rest describe the state of playback.
enum TransportFlags : uint32_t
{
    transportHasTempo = 1u << 0,
    transportHasBeatsTimeline = 1u << 1,
    transportHasSecondsTimeline = 1u << 2,
    transportHasTimeSignature = 1u << 3,
    transportIsPlaying = 1u << 4,
    transportIsRecording = 1u << 5,
    transportIsLoopActive = 1u << 6,
    transportIsWithinPreRoll = 1u << 7,
};

struct EventTransport
{
    EventHeader header;
    uint32_t flags;
    BeatTime song_pos_beats;
    SecTime song_pos_seconds;
    double tempo;     // BPM
    double tempo_inc; // per sample
    BeatTime loop_start_beats;
    BeatTime loop_end_beats;
    SecTime loop_start_seconds;
    SecTime loop_end_seconds;
    BeatTime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

// Holds one short MIDI message. System exclusive data has no fixed length and travels under its
// own event type.
struct EventMidi
{
    EventHeader header;
    uint16_t port_index;
    uint8_t data[3];
};

// A list owned by the host and reached through its two functions; ctx is the host's own. Valid
// indices are 0 to size - 1, and events come in order of time, which lets a block be rendered in
// pieces from one event to the next.
struct InputEvents
{
    void* ctx;
    uint32_t (*size) (const InputEvents* list);
    const EventHeader* (*get) (const InputEvents* list, uint32_t index);
};

struct OutputEvents
{
    void* ctx;
    // Events have to be pushed in order of time, and false means the list did not take the event.
    bool (*try_push) (const OutputEvents* list, const EventHeader* event);
};

//------------------------------------------------------------------------------------------------
// Processing.

struct AudioBuffer
{
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // With two channels that both hold a constant, the mask is 3. It is a hint only: the samples
    // themselves must still be written. Its 64 bits can describe channels 0 to 63.
    uint64_t constant_mask; // bit c set: channel c holds one value throughout the block
};

// Everything for one block, valid only during the process call. Event times are offsets below
// frames_count, which itself never exceeds the max_frames_count given to activate.
struct Process
{
    int64_t steady_time; // -1 when the host has none
    uint32_t frames_count;
    const EventTransport* transport; // null when the host has none (free running)
    const AudioBuffer* audio_inputs;
    AudioBuffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const InputEvents* in_events;
    const OutputEvents* out_events;
};

//------------------------------------------------------------------------------------------------
// Streams (state).

struct IStream
{
    void* ctx;
    // Bytes read, 0 at the end of the stream, below 0 on error.
    int64_t (*read) (const IStream* stream, void* buffer, uint64_t size);
};

// Writing needs a loop as well, moving on by the count returned each time.
struct OStream
{
    void* ctx;
    // Bytes written (possibly fewer than asked), below 0 on error.
    int64_t (*write) (const OStream* stream, const void* buffer, uint64_t size);
};

//------------------------------------------------------------------------------------------------
// Extensions. Plug-in side records are what get_extension returns; host side ones what the
// host's get_extension returns.

inline constexpr const char* extLatency = "clap.latency";
struct PluginLatency
{
    uint32_t (*get) (const Plugin* plugin);
};

inline constexpr const char* extTail = "clap.tail";
struct PluginTail
{
    uint32_t (*get) (const Plugin* plugin); // samples; INT32_MAX or more: endless
};

inline constexpr const char* extRender = "clap.render";
using RenderMode = int32_t;
inline constexpr RenderMode renderRealtime = 0, renderOffline = 1;
struct PluginRender
{
    bool (*has_hard_realtime_requirement) (const Plugin* plugin);
    bool (*set) (const Plugin* plugin, RenderMode mode);
};

inline constexpr const char* extState = "clap.state";
struct PluginState
{
    bool (*save) (const Plugin* plugin, const OStream* stream);
    bool (*load) (const Plugin* plugin, const IStream* stream);
};
struct HostState
{
    void (*mark_dirty) (const Host* host);
};

inline constexpr const char* extTrackInfo = "clap.track-info/1";
// A second name for the same extension, so a host that knows only the draft can be asked with this
// id when the first one yields null.
inline constexpr const char* extTrackInfoDraft = "clap.track-info.draft/1"; // older hosts
inline constexpr uint64_t trackInfoHasTrackName = 1u << 0, trackInfoHasTrackColor = 1u << 1;
struct Color
{
    uint8_t alpha, red, green, blue;
};
// The flags tell whether name and color were filled in; without its bit, a field is not to be
// used.
struct TrackInfo
{
    uint64_t flags;
    char name[nameSize];
    Color color;
    int32_t audio_channel_count;
    const char* audio_port_type;
};
struct PluginTrackInfo
{
    void (*changed) (const Plugin* plugin);
};
struct HostTrackInfo
{
    bool (*get) (const Host* host, TrackInfo* info);
};

inline constexpr const char* extAudioPorts = "clap.audio-ports";
inline constexpr const char* portStereo = "stereo";
inline constexpr uint32_t audioPortIsMain = 1u << 0;
struct AudioPortInfo
{
    Id id;
    char name[nameSize];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // The id of the port in the other direction that may share its buffer with this one, or
    // invalidId when there is none.
    Id in_place_pair;
};
struct PluginAudioPorts
{
    uint32_t (*count) (const Plugin* plugin, bool is_input);
    bool (*get) (const Plugin* plugin, uint32_t index, bool is_input, AudioPortInfo* info);
};

inline constexpr const char* extParams = "clap.params";
// The values leave gaps, from bit 5 to 10 and from 10 to 15. They are fixed by the ABI, so the
// gaps must not be closed.
enum ParamInfoFlags : uint32_t
{
    paramIsStepped = 1u << 0,
    paramIsPeriodic = 1u << 1,
    paramIsHidden = 1u << 2,
    paramIsReadonly = 1u << 3,
    paramIsBypass = 1u << 4,
    paramIsAutomatable = 1u << 5,
    paramIsModulatable = 1u << 10,
    paramRequiresProcess = 1u << 15,
    paramIsEnum = 1u << 16,
};
// Minimum, maximum and default are in the same plain units as the values in events, not normalised
// to 0..1. The id identifies the parameter in saved automation and has to stay the same, while
// param_index is only a position for listing.
struct ParamInfo
{
    Id id;
    uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double min_value; // plain values
    double max_value;
    double default_value;
};
struct PluginParams
{
    uint32_t (*count) (const Plugin* plugin);
    bool (*get_info) (const Plugin* plugin, uint32_t param_index, ParamInfo* param_info);
    bool (*get_value) (const Plugin* plugin, Id param_id, double* out_value);
    bool (*value_to_text) (const Plugin* plugin, Id param_id, double value, char* out_buffer,
                           uint32_t out_buffer_capacity);
    bool (*text_to_value) (const Plugin* plugin, Id param_id, const char* param_value_text,
                           double* out_value);
    // Carries parameter changes when no process call does, so it must not run at the same time as
    // process. It takes the same event lists, and both paths should handle a value event alike.
    void (*flush) (const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};
// paramRescanAll is a bit of its own, 8, and not the other three combined, which would be 7.
inline constexpr uint32_t paramRescanValues = 1u << 0, paramRescanText = 1u << 1, paramRescanInfo = 1u << 2,
                          paramRescanAll = 1u << 3;
struct HostParams
{
    void (*rescan) (const Host* host, uint32_t flags);
    void (*clear) (const Host* host, Id param_id, uint32_t flags);
    void (*request_flush) (const Host* host);
};

inline constexpr const char* extNotePorts = "clap.note-ports";
inline constexpr uint32_t noteDialectClap = 1u << 0, noteDialectMidi = 1u << 1, noteDialectMidiMpe = 1u << 2,
                          noteDialectMidi2 = 1u << 3;
// supported_dialects is a set and preferred_dialect one member of it: CLAP and MIDI together give
// 3, and the preferred one is then 1 or 2.
struct NotePortInfo
{
    Id id;
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[nameSize];
};
struct PluginNotePorts
{
    uint32_t (*count) (const Plugin* plugin, bool is_input);
    bool (*get) (const Plugin* plugin, uint32_t index, bool is_input, NotePortInfo* info);
};

inline constexpr const char* extNoteName = "clap.note-name";
struct NoteName
{
    char name[nameSize];
    int16_t port; // -1: every port
    int16_t key;  // -1: every key
    int16_t channel;
};
struct PluginNoteName
{
    uint32_t (*count) (const Plugin* plugin);
    bool (*get) (const Plugin* plugin, uint32_t index, NoteName* note_name);
};

inline constexpr const char* extTimerSupport = "clap.timer-support";
struct PluginTimerSupport
{
    void (*on_timer) (const Plugin* plugin, Id timer_id);
};
// register_timer writes the new id through timer_id; the same id comes back in on_timer and is
// needed to unregister.
struct HostTimerSupport
{
    bool (*register_timer) (const Host* host, uint32_t period_ms, Id* timer_id);
    bool (*unregister_timer) (const Host* host, Id timer_id);
};

inline constexpr const char* extPosixFdSupport = "clap.posix-fd-support";
inline constexpr uint32_t posixFdRead = 1u << 0, posixFdWrite = 1u << 1, posixFdError = 1u << 2;
struct PluginPosixFdSupport
{
    void (*on_fd) (const Plugin* plugin, int fd, uint32_t flags);
};
// A descriptor is registered with the set of events to watch, and on_fd reports those that
// occurred as bits of the same kind, so several can be set in one call.
struct HostPosixFdSupport
{
    bool (*register_fd) (const Host* host, int fd, uint32_t flags);
    bool (*modify_fd) (const Host* host, int fd, uint32_t flags);
    bool (*unregister_fd) (const Host* host, int fd);
};

inline constexpr const char* extGui = "clap.gui";
inline constexpr const char* windowApiX11 = "x11";
inline constexpr const char* windowApiWin32 = "win32";
// The string in api decides which union member is valid. All of them share offset 8, and the
// pointers keep the union at 8 bytes even where unsigned long has only 4.
struct Window
{
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};
// The two ratio numbers count only when preserve_aspect_ratio is set; 16 and 9 there mean 16:9,
// not a size in pixels.
struct GuiResizeHints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};
// Either set_parent embeds the window or, for one created as floating, set_transient ties it to a
// host window. While the user drags an edge, adjust_size turns the wished size into one the
// plug-in accepts, and set_size then applies it.
struct PluginGui
{
    bool (*is_api_supported) (const Plugin* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const Plugin* plugin, const char** api, bool* is_floating);
    bool (*create) (const Plugin* plugin, const char* api, bool is_floating);
    void (*destroy) (const Plugin* plugin);
    bool (*set_scale) (const Plugin* plugin, double scale);
    bool (*get_size) (const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const Plugin* plugin);
    bool (*get_resize_hints) (const Plugin* plugin, GuiResizeHints* hints);
    bool (*adjust_size) (const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const Plugin* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const Plugin* plugin, const Window* window);
    bool (*set_transient) (const Plugin* plugin, const Window* window);
    void (*suggest_title) (const Plugin* plugin, const char* title);
    bool (*show) (const Plugin* plugin);
    bool (*hide) (const Plugin* plugin);
};
struct HostGui
{
    void (*resize_hints_changed) (const Host* host);
    bool (*request_resize) (const Host* host, uint32_t width, uint32_t height);
    bool (*request_show) (const Host* host);
    bool (*request_hide) (const Host* host);
    void (*closed) (const Host* host, bool was_destroyed);
};

//------------------------------------------------------------------------------------------------
// The C ABI's layouts on the 64-bit targets this builds for.

static_assert (sizeof (void*) == 8, "the layouts below are those of 64-bit targets");
static_assert (sizeof (Version) == 12);
static_assert (sizeof (PluginEntry) == 40 && offsetof (PluginEntry, init) == 16);
static_assert (sizeof (PluginDescriptor) == 88 && offsetof (PluginDescriptor, id) == 16 &&
               offsetof (PluginDescriptor, features) == 80);
static_assert (sizeof (PluginFactory) == 24);
static_assert (sizeof (Host) == 88 && offsetof (Host, host_data) == 16 &&
               offsetof (Host, get_extension) == 56);
static_assert (sizeof (Plugin) == 96 && offsetof (Plugin, process) == 72 &&
               offsetof (Plugin, on_main_thread) == 88);
static_assert (sizeof (EventHeader) == 16 && offsetof (EventHeader, space_id) == 8 &&
               offsetof (EventHeader, type) == 10);
// The key ends at byte 26, and the double needs a multiple of 8, so velocity starts at 32 after 6
// bytes of padding.
static_assert (sizeof (EventNote) == 40 && offsetof (EventNote, note_id) == 16 &&
               offsetof (EventNote, key) == 24 && offsetof (EventNote, velocity) == 32);
static_assert (sizeof (EventParamValue) == 56 && offsetof (EventParamValue, cookie) == 24 &&
               offsetof (EventParamValue, note_id) == 32 && offsetof (EventParamValue, value) == 48);
static_assert (sizeof (EventParamGesture) == 20);
// The flags end at byte 20 and the 64-bit times start at 24. From there on no padding is left: the
// last field, at 102, ends exactly at 104.
static_assert (sizeof (EventTransport) == 104 && offsetof (EventTransport, song_pos_beats) == 24 &&
               offsetof (EventTransport, tempo) == 40 && offsetof (EventTransport, bar_start) == 88 &&
               offsetof (EventTransport, tsig_denom) == 102);
// The data ends at byte 21, and the header's 4-byte alignment rounds the size up to 24.
static_assert (sizeof (EventMidi) == 24 && offsetof (EventMidi, data) == 18);
static_assert (sizeof (InputEvents) == 24 && sizeof (OutputEvents) == 16);
static_assert (sizeof (AudioBuffer) == 32 && offsetof (AudioBuffer, constant_mask) == 24);
static_assert (sizeof (Process) == 64 && offsetof (Process, transport) == 16 &&
               offsetof (Process, audio_outputs) == 32 && offsetof (Process, audio_inputs_count) == 40 &&
               offsetof (Process, in_events) == 48);
static_assert (sizeof (IStream) == 16 && sizeof (OStream) == 16);
static_assert (sizeof (TrackInfo) == 280 && offsetof (TrackInfo, color) == 264 &&
               offsetof (TrackInfo, audio_port_type) == 272);
// The 4-byte id and 256-byte name put flags at 260. The last id ends at 284, and pointer alignment
// makes the size 288.
static_assert (sizeof (AudioPortInfo) == 288 && offsetof (AudioPortInfo, flags) == 260 &&
               offsetof (AudioPortInfo, port_type) == 272 && offsetof (AudioPortInfo, in_place_pair) == 280);
// Here 16 + 256 gives module at 272, and 272 + 1024 gives min_value at 1296; three doubles end at
// 1320.
static_assert (sizeof (ParamInfo) == 1320 && offsetof (ParamInfo, cookie) == 8 &&
               offsetof (ParamInfo, name) == 16 && offsetof (ParamInfo, module) == 272 &&
               offsetof (ParamInfo, min_value) == 1296);
static_assert (sizeof (PluginParams) == 48 && sizeof (HostParams) == 24);
static_assert (sizeof (NotePortInfo) == 268 && offsetof (NotePortInfo, name) == 12);
// No member is wider than 2 bytes, so the size is 256 + 3 * 2 = 262 with no padding at the end.
static_assert (sizeof (NoteName) == 262 && offsetof (NoteName, port) == 256);
static_assert (sizeof (Window) == 16 && offsetof (Window, x11) == 8);
static_assert (sizeof (GuiResizeHints) == 12 && offsetof (GuiResizeHints, aspect_ratio_width) == 4);
// 15 and 5 function pointers of 8 bytes each. A size cannot reveal two swapped pointers, such as
// show and hide, so keep their order by hand.
static_assert (sizeof (PluginGui) == 120 && sizeof (HostGui) == 40);
} // namespace clap
