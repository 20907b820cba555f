// The state block the host saves with its project: JUCE's binary XML of the parameter tree, with the
// whole Session as MemoryBlock base-64 text and the solo mask and active scene beside it.

#include "core/CustomScaleMask.h"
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

constexpr int sessionSize = static_cast<int> (sizeof (Session));
constexpr uint32_t binaryXmlMagic = 0x21324356; // "VC2!", as juce::AudioProcessor::copyXmlToBinary writes
constexpr int binaryXmlHeaderSize = 8;          // magic, then the text length

// JUCE's XML parser recurses once per nested element and expands the entities of a document type
// declaration without limit, so a small crafted block can exhaust the stack (or run for minutes).
// A state block is a root with one element per parameter and no declaration: a text with a
// declaration, or with more element openings than any state needs, is refused unparsed. Counting
// every "<" that does not start a closing tag bounds the depth, whatever the text hides in quotes.
// A processing instruction ("<?...?>") followed by text inside an element sends the parser round
// one loop for ever; a state has none but the XML header at its very start.
constexpr int maxElementOpenings = 256;

bool isWithinParserLimits (const char* text)
{
    if (std::strstr (text, "<!DOCTYPE") != nullptr ||
        (text[0] != 0 && std::strstr (text + 1, "<?") != nullptr))
        return false;

    int openings = 0;
    for (const auto* c = text; *c != 0; ++c)
        if (c[0] == '<' && c[1] != '/' && ++openings > maxElementOpenings)
            return false;
    return true;
}

// An element that names one attribute twice is not well-formed XML, but JUCE's parser keeps both:
// the value tree then reads the first and saves the last, so such a block would load one value
// and save another. It is refused like any text that does not parse.
bool namesEveryAttributeOnce (const juce::XmlElement& element)
{
    std::vector<juce::String> names;
    names.reserve (static_cast<size_t> (element.getNumAttributes()));
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.push_back (element.getAttributeName (i));
    std::sort (names.begin(), names.end());
    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return false;

    for (const auto* child : element.getChildIterator())
        if (!namesEveryAttributeOnce (*child))
            return false;
    return true;
}

// Reads what copyXmlToBinary wrote, with the checks of juce::AudioProcessor::getXmlFromBinary,
// and screens the text before the parser sees it.
std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderSize ||
        juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return nullptr;

    const auto textLength =
        static_cast<int32_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (textLength <= 0)
        return nullptr;

    // JUCE's text and XML code steps over a multi-byte UTF-8 sequence by its first byte alone, so a
    // lead byte just before the end walks past the terminator: only valid UTF-8 reaches them.
    const auto* utf8 = static_cast<const char*> (data) + binaryXmlHeaderSize;
    const int utf8Bytes = std::min (textLength, sizeInBytes - binaryXmlHeaderSize);
    if (!juce::CharPointer_UTF8::isValidString (utf8, utf8Bytes))
        return nullptr;

    const auto text = juce::String::fromUTF8 (utf8, utf8Bytes);
    if (!isWithinParserLimits (text.toRawUTF8()))
        return nullptr;

    auto xml = juce::parseXML (text);
    if (xml == nullptr || !namesEveryAttributeOnce (*xml))
        return nullptr;
    return xml;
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
// missing one does. Every other value is clamped to its range by JUCE.
void dropParameterValuesThatAreNotNumbers (juce::ValueTree& state)
{
    static const juce::Identifier parameterType{ "PARAM" }, valueProperty{ "value" };
    for (auto child : state)
        if (child.hasType (parameterType) && child.hasProperty (valueProperty) &&
            std::isnan (static_cast<double> (child.getProperty (valueProperty))))
            child.removeProperty (valueProperty, nullptr);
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

    auto state = juce::ValueTree::fromXml (*xml);
    if (!state.isValid())
        return false;

    // The session's size is the only compatibility test; its fields are clamped where they are used.
    juce::MemoryBlock sessionBytes;
    if (static_cast<int> (state.getProperty (sessionBytesProperty, 0)) == sessionSize &&
        decodeSessionBytes (state.getProperty (sessionProperty, juce::String()).toString(), sessionBytes))
    {
        const juce::SpinLock::ScopedLockType lock (engine.sessionLock);
        replaceSessionBytes (*session, sessionBytes.getData());
    }

    soloMask = static_cast<int> (state.getProperty (soloProperty, 0));
    engine.activeScene = static_cast<int> (state.getProperty (sceneProperty, -1));
    engine.pendingScene = -1;

    state.removeProperty (sessionProperty, nullptr);
    dropParameterValuesThatAreNotNumbers (state);
    parameters.replaceState (state);

    ++sessionVersion;
    sessionChangeReporter.forgetPendingChanges(); // the host's own state: nothing to tell it
    return true;
}
