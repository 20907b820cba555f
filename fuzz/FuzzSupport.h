#pragma once

// What the fuzz targets share: the process around the system's code, and the ways an input
// turns into the values a host, a saved state or the editor hands the processor.

#include "core/Session.h"
#include "core/StepwrightProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// Called once, from LLVMFuzzerInitialize: JUCE's message manager (the processor's parameters
// expect it) and one hold on the wavetable bank for the whole run, so that no input pays for
// building the bank and every input meets the same built tables.
void initialiseFuzzProcess();

// Reports a broken invariant and aborts, so that libFuzzer saves the input that broke it.
[[noreturn]] void fuzzFailure (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

// A normalised parameter value as a host may send it: mostly inside 0..1, sometimes on or past
// its edges, and now and then not a number or infinite.
float consumeHostParameterValue (FuzzedDataProvider& in);

// A host number around typicalLow..typicalHigh: mostly inside, sometimes 0, negative, huge,
// infinite or not a number.
double consumeHostNumber (FuzzedDataProvider& in, double typicalLow, double typicalHigh);

// Sets a parameter the way JUCE's plug-in wrappers pass on a host's change.
void setParameterAsHost (juce::AudioProcessorParameter& parameter, float normalised);

// One change to a session of the kind a stored state can carry: a track setting, a step, a scene
// slot, the custom scale, a run of raw bytes anywhere, or a whole track of dense steps. Any byte
// value may land in any field. The caller holds the session lock when the session is live.
void consumeSessionEdit (FuzzedDataProvider& in, Session& session);

// A whole session: the live one edited, a new one edited, or every byte from the input.
void consumeSession (FuzzedDataProvider& in, Session& session);

// The parameter values of a state or an export: each parameter left or set from the input.
void consumeParameterValues (FuzzedDataProvider& in, StepwrightProcessor& processor);
