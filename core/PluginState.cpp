// The state block the host saves with its project: JUCE's binary XML of the parameter tree, with the
// whole Session as MemoryBlock base-64 text and the solo mask and active scene beside it.

#include "core/CustomScaleMask.h"
#include "core/StateDocument.h"
#include "core/StepwrightProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
const juce::Identifier sessionProperty{ "session" };
const juce::Identifier sessionBytesProperty{ "sessionBytes" };
const juce::Identifier soloProperty{ "solo" };
const juce::Identifier sceneProperty{ "scene" };
const juce::Identifier parameterType{ "PARAM" }, idProperty{ "id" }, valueProperty{ "value" };

constexpr int sessionSize = static_cast<int> (sizeof (Session));
constexpr uint32_t binaryXmlMagic = 0x21324356; // "VC2!", as juce::AudioProcessor::copyXmlToBinary writes
constexpr int binaryXmlHeaderSize = 8;          // magic, then the text length

// Reads what copyXmlToBinary wrote, with the checks of juce::AudioProcessor::getXmlFromBinary,
// and screens the text before the parser sees it.
std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderSize ||
        sizeInBytes > StepwrightProcessor::maxStateBytes ||
        juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return nullptr;

    const auto textLength =
        static_cast<int32_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (textLength <= 0)
        return nullptr;

    // The screen reads bytes, so it goes first, and it is the cheaper test. JUCE's text and XML code
    // steps over a multi-byte UTF-8 sequence by its first byte alone, so a lead byte just before
    // the end walks past the terminator: only valid UTF-8 reaches them.
    const auto* utf8 = static_cast<const char*> (data) + binaryXmlHeaderSize;
    const int utf8Bytes = std::min (textLength, sizeInBytes - binaryXmlHeaderSize);
    if (!isWholeStateDocument (utf8, static_cast<size_t> (utf8Bytes)) ||
        !juce::CharPointer_UTF8::isValidString (utf8, utf8Bytes))
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (utf8, utf8Bytes));
}

// Decodes the "session" text into exactly one Session's bytes. The byte count in front of the "."
// is checked before anything is decoded: the decoder would otherwise allocate whatever count the
// text names (a negative one becomes enormous).
bool decodeSessionBytes (const juce::String& text, juce::MemoryBlock& bytes)
{
    const auto dot = text.indexOfChar ('.');
    if (dot < 0 || text.substring (0, dot).getIntValue() != sessionSize)
        return false;

    return bytes.fromBase64Encoding (text) && bytes.getSize() == static_cast<size_t> (sessionSize);
}

// A parameter value that reads as NaN would pass JUCE's range clamp and reach the host, the editor
// and the audio (a NaN volume turns the output into NaNs). Such a parameter takes its default, as a
// missing one does. Every other value is clamped to its range by JUCE. (Read as a number, never
// as text: JUCE writes a NaN as text by way of an integer.)
bool isNotANumber (const juce::var& value)
{
    return std::isnan (static_cast<double> (value));
}

void dropParameterValuesThatAreNotNumbers (juce::ValueTree& state)
{
    for (auto child : state)
        if (child.hasType (parameterType) && child.hasProperty (valueProperty) &&
            isNotANumber (child.getProperty (valueProperty)))
            child.removeProperty (valueProperty, nullptr);
}

// What the processor keeps of a loaded document: the root's type, its "sessionBytes", "solo" and
// "scene", and for each parameter the last direct child that names it (the one JUCE's parameter
// state would take, whatever its tag) as a PARAM with its id and value. Everything else is
// dropped, so that what the processor saves afterwards has the shape of its own blocks, and it
// always loads again: nothing that a loaded block carries grows the saved one past the bounds.
juce::ValueTree understoodState (const juce::XmlElement& xml,
                                 const juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree state (xml.getTagName());
    for (const auto& property : { sessionBytesProperty, soloProperty, sceneProperty })
        if (const auto name = property.toString(); xml.hasAttribute (name))
            state.setProperty (property, xml.getStringAttribute (name), nullptr);

    std::vector<const juce::XmlElement*> children;
    for (const auto* child : xml.getChildIterator())
        children.push_back (child);

    juce::StringArray named;
    for (auto child = children.rbegin(); child != children.rend(); ++child)
    {
        const auto id = (*child)->getStringAttribute (idProperty.toString());
        if (parameters.getParameter (id) == nullptr || named.contains (id))
            continue;
        named.add (id);

        juce::ValueTree parameter (parameterType);
        parameter.setProperty (idProperty, id, nullptr);
        if (const auto value = valueProperty.toString(); (*child)->hasAttribute (value))
            if (const auto text = (*child)->getStringAttribute (value); !isNotANumber (juce::var (text)))
                parameter.setProperty (valueProperty, text, nullptr);
        state.addChild (parameter, 0, nullptr);
    }
    return state;
}
} // namespace

void StepwrightProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    // A loaded block leaves its properties in the live tree; set afresh, they keep one order, so
    // that saving what was loaded gives the same bytes again.
    for (const auto& property : { sessionProperty, sessionBytesProperty, soloProperty, sceneProperty })
        state.removeProperty (property, nullptr);

    // Allocated before the lock: the audio thread may be waiting for it.
    juce::MemoryBlock sessionBytes (static_cast<size_t> (sessionSize));
    {
        const juce::SpinLock::ScopedLockType lock (engine.sessionLock);
        std::memcpy (sessionBytes.getData(), session.get(), sizeof (Session));
    }

    state.setProperty (sessionProperty, sessionBytes.toBase64Encoding(), nullptr);
    state.setProperty (sessionBytesProperty, sessionSize, nullptr);
    state.setProperty (soloProperty, soloMask.load(), nullptr);
    state.setProperty (sceneProperty, engine.activeScene.load(), nullptr);
    // A host can leave a parameter at NaN, which JUCE cannot write as text (its number formatting
    // casts the value to an integer first). It is saved as missing, and so loads as its default.
    dropParameterValuesThatAreNotNumbers (state);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void StepwrightProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    loadState (data, sizeInBytes);
}

bool StepwrightProcessor::loadState (const void* data, int sizeInBytes)
{
    const auto xml = parseStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return false;

    // The session's size is the only compatibility test; its fields are clamped where they are used.
    juce::MemoryBlock sessionBytes;
    if (xml->getIntAttribute (sessionBytesProperty.toString(), 0) == sessionSize &&
        decodeSessionBytes (xml->getStringAttribute (sessionProperty.toString()), sessionBytes))
    {
        const juce::SpinLock::ScopedLockType lock (engine.sessionLock);
        replaceSessionBytes (*session, sessionBytes.getData());
    }

    auto state = understoodState (*xml, parameters);
    soloMask = static_cast<int> (state.getProperty (soloProperty, 0));
    engine.activeScene = static_cast<int> (state.getProperty (sceneProperty, -1));
    engine.pendingScene = -1;
    parameters.replaceState (state);

    ++sessionVersion;
    sessionChangeReporter.forgetPendingChanges(); // the host's own state: nothing to tell it
    return true;
}
