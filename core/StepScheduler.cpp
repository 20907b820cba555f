#include "core/StepScheduler.h"

#include "core/TickNotes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
enum SwingStyle : int32_t
{
    classic = 0,
    tight = 1,
    lazy = 2,
    push = 3
};

enum RepeatShape : uint8_t
{
    even = 0,
    fadeOut = 1,
    buildUp = 2
};

constexpr int maxRepeats = 8;
constexpr double minNoteBeats = 0.01;
constexpr double percent = 0.01;
constexpr int beatsPerBar = 4;

// Keeps step numbers (and one past the last) inside int32 whatever position the host reports.
constexpr double maxStepNumber = std::numeric_limits<int32_t>::max() - 1;

struct Swing
{
    double offsetSteps = 0.0;    // added to the step number before it becomes a time
    float velocityFactor = 1.0f; // Tight feel only
};

// Only the straight speeds 1/8, 1/16 and 1/32 swing; 1/4, the triplets and stored speed bytes
// above 5 never do.
bool speedSwings (uint8_t speed)
{
    return speed == 1 || speed == 3 || speed == 5;
}

Swing swingOf (int stepNumber, uint8_t speed, const StepSettings& settings)
{
    const float s = settings.swing;
    if (!speedSwings (speed) || !(s > 0.0f))
        return {};

    const double amount = s;
    const bool odd = stepNumber % 2 == 1;
    const bool secondEven = stepNumber % 4 == 2; // the even off-beat that Lazy and Push move

    switch (settings.swingStyle)
    {
    case tight:
        return odd ? Swing{ 0.4 * amount, 1.0f - 0.25f * s } : Swing{};
    case lazy:
        return odd ? Swing{ 0.5 * amount } : secondEven ? Swing{ 0.12 * amount } : Swing{};
    case push:
        return odd ? Swing{ 0.42 * amount } : secondEven ? Swing{ -0.08 * amount } : Swing{};
    default: // classic, and any other stored value
        return odd ? Swing{ 0.5 * amount } : Swing{};
    }
}

bool passesChance (const Step& step, int stepNumber, int track)
{
    return step.chance >= 100 || chanceHash (stepNumber, track) % 100u < static_cast<uint32_t> (step.chance);
}

int notePitch (const Track& track, const Step& step, const StepSettings& settings)
{
    if (track.key != 0)
        return keyPitch (track.note, settings.transpose, settings.root, settings.scaleMask, step.pitch);
    return std::clamp (track.note + step.pitch, 0, 127);
}

// Velocity factor of repeat k of n (n >= 2) for the track's repeat shape.
float repeatShapeFactor (uint8_t shape, int k, int n)
{
    switch (shape)
    {
    case fadeOut:
        return 1.0f - static_cast<float> (k) * 0.7f / static_cast<float> (n);
    case buildUp:
        return static_cast<float> (k + 1) * 0.7f / static_cast<float> (n) + 0.3f;
    default: // even, and any other stored value
        return 1.0f;
    }
}

// The step numbers whose hits can land in [a, b). With the editor ranges swing, shift and repeats
// move a hit at most 1.875 steps later and 0.58 steps earlier than its grid time, so one extra
// step number on each side covers them.
struct StepRange
{
    int first, last;
};

StepRange stepRangeOf (double a, double b, double stepLength)
{
    const auto toStepNumber = [] (double x) { return static_cast<int> (std::clamp (x, 0.0, maxStepNumber)); };
    return { toStepNumber (std::floor (a / stepLength) - 1.0),
             toStepNumber (std::floor (b / stepLength) + 1.0) };
}

void emitTrackEvents (const Track& track, int t, const StepSettings& settings, double a, double b,
                      StepEventSink& sink)
{
    const double stepLength = stepBeats (track.speed);
    const int channel = std::clamp (static_cast<int> (track.channel), 1, 16);
    const StepRange range = stepRangeOf (a, b, stepLength);

    for (int j = range.first; j <= range.last; ++j)
    {
        const Step& step = track.steps[directionStepIndex (track.direction, track.length, j, t)];
        if (step.on == 0 || !passesChance (step, j, t))
            continue;

        const Swing swing = swingOf (j, track.speed, settings);
        const double start = std::max ((j + swing.offsetSteps + step.shift * percent) * stepLength, 0.0);
        const int repeats = std::clamp (static_cast<int> (step.repeats), 1, maxRepeats);
        const double repeatLength = stepLength / repeats;

        // Hit times rise with k, so a step whose first hit is past the window or whose last is
        // before it has nothing to emit (the scan's extra step numbers mostly end here).
        if (start >= b || start + (repeats - 1) * repeatLength < a)
            continue;

        const int note = notePitch (track, step, settings);

        const double lengthPercent =
            repeats < 2 ? step.length : std::min (static_cast<int> (step.length), 100);
        const double length =
            std::max (lengthPercent * (repeats < 2 ? stepLength : repeatLength) * percent, minNoteBeats);

        for (int k = 0; k < repeats; ++k)
        {
            const double time = start + k * repeatLength;
            if (time < a || time >= b)
                continue;

            float velocity = step.velocity * settings.level[t] * swing.velocityFactor;
            if (repeats >= 2)
                velocity *= repeatShapeFactor (track.repeatShape, k, repeats);

            sink.addStepEvent (
                { time, length, t, note, std::clamp (juce::roundToInt (velocity), 1, 127), channel, j });
        }
    }
}

class LiveSink final : public StepEventSink
{
public:
    explicit LiveSink (const LiveScheduleContext& c)
        : context (c)
    {
    }

    void addStepEvent (const StepEvent& e) override
    {
        if (e.stepNumber == context.recordedStep[e.track])
            return;

        const auto sampleOffset =
            static_cast<int32_t> ((e.start - context.blockStartBeat) / context.beatsPerSample);
        context.engine.noteOn (sampleOffset, e.track, e.note, e.velocity, e.channel,
                               e.length / context.beatsPerSample, context.builtInSounds);
    }

private:
    const LiveScheduleContext& context;
};

// Keeps every hit: a note's end is known only once the next strike of its note is.
class HitCollector final : public StepEventSink
{
public:
    void addStepEvent (const StepEvent& e) override { hits.push_back (e); }

    std::vector<StepEvent> hits;
};

// Note-ons 0x9n and note-offs 0x8n with velocity 0 (n = channel - 1) at whole ticks. At one tick
// the note-offs come first, so a note has ended before the same note starts again.
void writeNoteSequences (const std::vector<TickNote>& notes,
                         std::array<juce::MidiMessageSequence, trackCount>& sequences)
{
    struct NoteEdge
    {
        int32_t tick;
        bool on;
        size_t note; // index into notes
    };
    std::vector<NoteEdge> edges;
    edges.reserve (notes.size() * 2);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        edges.push_back ({ notes[i].onTick, true, i });
        edges.push_back ({ notes[i].offTick, false, i });
    }
    std::stable_sort (edges.begin(), edges.end(),
                      [] (const NoteEdge& a, const NoteEdge& b)
                      { return a.tick != b.tick ? a.tick < b.tick : !a.on && b.on; });

    for (const NoteEdge& edge : edges)
    {
        const TickNote& n = notes[edge.note];
        const int status = (edge.on ? 0x90 : 0x80) | (n.channel - 1);
        sequences[static_cast<size_t> (n.track)].addEvent (juce::MidiMessage (
            status, n.note & 0x7F, edge.on ? n.velocity : 0, static_cast<double> (edge.tick)));
    }
}
} // namespace

void emitStepEvents (const Pattern& pattern, const StepSettings& settings, double windowStart,
                     double windowEnd, StepEventSink& sink)
{
    // Also refuses NaN positions, which no step number could represent.
    if (!(windowStart < windowEnd))
        return;

    for (int t = 0; t < trackCount; ++t)
        if (!settings.muted[t])
            emitTrackEvents (pattern.tracks[t], t, settings, windowStart, windowEnd, sink);
}

int32_t maxHitsPerWindow (double windowBeats)
{
    // stepRangeOf scans at most this many step numbers at the shortest step, each with its repeats.
    const double shortestStep = speedBeats[maxSpeed];
    const auto stepNumbers =
        static_cast<int32_t> (std::ceil (std::max (windowBeats, 0.0) / shortestStep)) + 4;
    return trackCount * maxRepeats * stepNumbers;
}

void scheduleSteps (const Pattern& pattern, const StepSettings& settings, double windowStart,
                    double windowEnd, const LiveScheduleContext& context)
{
    LiveSink sink (context);
    emitStepEvents (pattern, settings, windowStart, windowEnd, sink);
}

void renderPatternEvents (const Pattern& pattern, const StepSettings& settings, double windowStart,
                          double windowEnd, const PatternRenderContext& context)
{
    HitCollector collector;
    emitStepEvents (pattern, settings, windowStart, windowEnd, collector);
    const double endBeat = static_cast<double> (context.bars) * beatsPerBar;
    writeNoteSequences (notesInTicks (collector.hits, context.ticksPerBeat, endBeat), context.sequences);
}
