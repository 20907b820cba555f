/*
 * Gives the action tests hands on the editor and ears on the host. ParameterWatch registers itself
 * on the processor's parameters and tallies gestures and value changes in arrays indexed like the
 * processor's own parameter list. The ActionsFixture helpers call a component's mouse handlers
 * directly with made-up events, so no window or real pointer is involved. The remaining helpers
 * copy the session under its lock, set the internal transport running and push single blocks
 * through the processor.
 */
#include "ActionsTestSupport.h"

#include "core/Parameters.h"

namespace actionstest
{
using editortest::mouseEvent;

ParameterWatch::ParameterWatch (StepwrightProcessor& watched)
    : processor (watched)
{
    // Appends one zero per parameter in list order, so the parameterIndex passed to the callbacks
    // is also the slot in both arrays.
    for (auto* parameter : processor.getParameters())
    {
        parameter->addListener (this);
        gestureCounts.add (0);
        changeCounts.add (0);
    }
}

ParameterWatch::~ParameterWatch()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

// An unknown id gives -1, for which juce::Array's operator[] returns 0, so gestures() and
// changes() report 0 for it.
int ParameterWatch::indexOf (const juce::String& parameterId) const
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]))
            if (withId->paramID == parameterId)
                return i;
    return -1;
}

int ParameterWatch::gestures (const juce::String& parameterId) const
{
    return gestureCounts[indexOf (parameterId)];
}

int ParameterWatch::changes (const juce::String& parameterId) const
{
    return changeCounts[indexOf (parameterId)];
}

int ParameterWatch::totalChanges() const
{
    int total = 0;
    for (auto count : changeCounts)
        total += count;
    return total;
}

// juce::SpinLock is not re-entrant, so tryEnter() fails even when the thread writing the parameter
// is the one holding the lock.
void ParameterWatch::parameterValueChanged (int parameterIndex, float)
{
    changeCounts.set (parameterIndex, changeCounts[parameterIndex] + 1);
    // The audio thread waits on this lock: a parameter write must never happen inside it.
    if (processor.engine.sessionLock.tryEnter())
        processor.engine.sessionLock.exit();
    else
        ++writesUnderLock;
}

void ParameterWatch::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Only the start is counted, so a begin and end pair makes one gesture.
    if (gestureIsStarting)
        gestureCounts.set (parameterIndex, gestureCounts[parameterIndex] + 1);
}

void ActionsFixture::click (juce::Component& component, juce::ModifierKeys buttons)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseEvent (component, centre, buttons));
    component.mouseUp (mouseEvent (component, centre, juce::ModifierKeys()));
}

void ActionsFixture::drag (juce::Component& component, float dy, juce::ModifierKeys extra)
{
    const auto start = component.getLocalBounds().getCentre().toFloat();
    // The button is down for the press and the move; the release carries only the extra modifiers.
    const auto held = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (mouseEvent (component, start, held));
    component.mouseDrag (mouseEvent (component, start.translated (0.0f, dy), start, held));
    component.mouseUp (mouseEvent (component, start.translated (0.0f, dy), start, extra));
}

void ActionsFixture::wheel (juce::Component& component, float deltaY)
{
    juce::MouseWheelDetails details{};
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseWheelMove (mouseEvent (component, centre), details);
}

Session ActionsFixture::sessionCopy()
{
    // The returned copy is built before the lock's destructor runs, so the whole session is read
    // under the lock.
    const juce::SpinLock::ScopedLockType lock (processor->engine.sessionLock);
    return *processor->session;
}

void ActionsFixture::startInternalTransport()
{
    processor->setParameterValue (ParameterIds::sync, 0.0f);
    processor->engine.running.store (true);
}

juce::MidiBuffer ActionsFixture::processOneBlock (juce::AudioBuffer<float>& audio)
{
    juce::MidiBuffer midi;
    audio.clear();
    processor->processBlock (audio, midi);
    return midi;
}
} // namespace actionstest
