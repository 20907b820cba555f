#include "core/TickNotes.h"

#include <algorithm>
#include <numeric>

namespace
{
bool sameKey (const TickNote& a, const TickNote& b)
{
    return a.note == b.note && a.channel == b.channel;
}

bool keyBefore (const TickNote& a, const TickNote& b)
{
    return a.note != b.note ? a.note < b.note : a.channel < b.channel;
}

// A time in beats as a whole tick, rounded the way juce::MidiFile rounds the times it writes.
int32_t toTick (double beats, double ticksPerBeat)
{
    return juce::roundToInt (ticksPerBeat * beats);
}
} // namespace

std::vector<TickNote> notesInTicks (const std::vector<StepEvent>& hits, int32_t ticksPerBeat, double endBeat)
{
    const double tpb = ticksPerBeat;
    std::vector<TickNote> notes;
    notes.reserve (hits.size());
    for (const StepEvent& hit : hits)
        notes.push_back ({ toTick (hit.start, tpb), toTick (std::min (hit.start + hit.length, endBeat), tpb),
                           hit.track, hit.note, hit.velocity, hit.channel });

    // The strikes of each note and channel in tick order; within one tick in the hits' order, so
    // that no fraction of a tick decides which of them sounds on.
    std::vector<size_t> strikes (notes.size());
    std::iota (strikes.begin(), strikes.end(), size_t{ 0 });
    std::stable_sort (strikes.begin(), strikes.end(),
                      [&] (size_t a, size_t b)
                      {
                          const TickNote& x = notes[a];
                          const TickNote& y = notes[b];
                          return sameKey (x, y) ? x.onTick < y.onTick : keyBefore (x, y);
                      });

    std::vector<bool> sounds (notes.size());
    for (size_t i = 0; i < strikes.size(); ++i)
    {
        TickNote& n = notes[strikes[i]];
        if (i + 1 < strikes.size() && sameKey (n, notes[strikes[i + 1]]))
            n.offTick = std::min (n.offTick, notes[strikes[i + 1]].onTick);
        sounds[strikes[i]] = n.offTick > n.onTick;
    }

    size_t kept = 0;
    for (size_t i = 0; i < notes.size(); ++i)
        if (sounds[i])
            notes[kept++] = notes[i];
    notes.resize (kept);
    return notes;
}
