// Writes the seed corpora of the fuzz targets: state blocks saved by real processors, and a few
// sessions for the engine and the export. Usage: MakeSeeds <corpus folder>
//
// The engine and export inputs are read by FuzzedDataProvider, which takes each choice from the
// end of the input and raw bytes from its front. A seed here is a session's bytes followed by the
// choices that make the target take them as its session, written last choice first. Should the
// targets read their choices in another order one day, these seeds stay valid inputs; they only
// start the fuzzer less far in.

#include "fuzz/FuzzSupport.h"

#include "core/CustomScaleMask.h"
#include "core/Parameters.h"
#include "support/StateBlockText.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

void write (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    const auto file = folder.getChildFile (name);
    if (!file.replaceWithData (data, size))
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
}

Bytes sessionBytes (const Session& session)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (&session);
    return { bytes, bytes + sizeof (Session) };
}

// Raw bytes first, then the choices in the order the target reads them (stored reversed).
Bytes scriptInput (Bytes front, const Bytes& choices)
{
    front.insert (front.end(), choices.rbegin(), choices.rend());
    return front;
}

// An instance moved away from a new one everywhere a state block reaches.
void editEverything (StepwrightProcessor& processor)
{
    processor.setParameterValue (ParameterIds::swing, 40.0f);
    processor.setParameterValue (ParameterIds::scale, 13.0f);
    processor.setParameterValue (ParameterIds::transpose, -5.0f);
    processor.setParameterValue (ParameterIds::tempo, 133.3f);
    processor.setParameterValue (ParameterIds::midi, 2.0f);
    processor.setParameterValue (ParameterIds::muteId (3), 1.0f);
    processor.setParameterValue (ParameterIds::levelId (5), 40.0f);

    Session& session = *processor.session;
    for (int t = 0; t < trackCount; ++t)
    {
        Track& track = session.current.tracks[t];
        track.length = static_cast<uint8_t> (5 + 3 * t);
        track.speed = static_cast<uint8_t> (t % 6);
        track.direction = static_cast<uint8_t> (t % 4);
        track.key = t % 3 == 0 ? 1 : 0;
        track.repeatShape = static_cast<uint8_t> (t % 3);
        track.channel = static_cast<uint8_t> (1 + t % 16);
        for (int s = 0; s < maxSteps; s += 1 + t % 3)
            track.steps[s] = { 1,
                               static_cast<uint8_t> (40 + s),
                               static_cast<uint8_t> (10 + 4 * s),
                               static_cast<uint8_t> (1 + s % 4),
                               static_cast<uint8_t> (50 + s),
                               static_cast<int8_t> (s % 21 - 10),
                               static_cast<int8_t> (s % 13 - 6),
                               0 };
    }
    session.scenes[1] = session.current;
    session.sceneStored[1] = 1;
    writeStarterPattern (session.scenes[4]);
    session.sceneStored[4] = 1;
    storeCustomScaleMask (session, 0x0A5B);

    processor.soloMask = 0x0011;
    processor.engine.activeScene = 1;
}

juce::MemoryBlock stateOf (StepwrightProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
// Blocks from outside that once loaded wrongly, and the framings the load rule takes, built from a
// saved block: so that the fuzzer starts from each shape.
std::vector<std::pair<std::string, juce::MemoryBlock>> outsideShapes (const juce::MemoryBlock& saved)
{
    const std::string text (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
    const auto rootEnd = text.find ('>', text.find ("<STEPWRIGHT"));
    const auto rootTag = text.substr (0, rootEnd);
    const auto closing = text.rfind ("</STEPWRIGHT>");

    std::string nested, nestedEnd;
    for (int i = 0; i < 250; ++i)
    {
        nested += "<PARAM id=\"level" + std::to_string (1 + i % 16) + "\" value=\"" +
                  std::to_string (i % 100) + "\">";
        nestedEnd += "</PARAM>";
    }
    std::string unknownElements, manyAttributes;
    for (int i = 0; i < 250; ++i)
        unknownElements += "<UNKNOWN n=\"" + std::to_string (i) + "\"/>";
    for (int i = 0; i < 1000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";

    juce::MemoryBlock cutInRoot (saved.getData(), text.find ("sessionBytes=\"75184\"") + 8 + 20);
    juce::MemoryBlock countingZero (saved);
    const auto countingLength =
        juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (saved.getData(), 4)) + 1;
    for (int i = 0; i < 4; ++i)
        static_cast<uint8_t*> (countingZero.getData())[4 + i] =
            static_cast<uint8_t> (countingLength >> (8 * i));
    juce::MemoryBlock followed (saved);
    followed.append ("other data", 10);

    return {
        { "cut-inside-the-root-tag.state", cutInRoot },
        { "cut-inside-the-closing-tag.state", juce::MemoryBlock (saved.getData(), saved.getSize() - 4) },
        { "length-counting-its-zero-byte.state", countingZero },
        { "followed-by-other-data.state", followed },
        { "nan-in-another-element.state",
          blockOfText (text.substr (0, closing) + "<OTHER id=\"volume\" value=\"nan\"/>" +
                       text.substr (closing)) },
        { "parameters-nested-250-deep.state",
          blockOfText (rootTag + ">" + nested + nestedEnd + "</STEPWRIGHT>") },
        { "unknown-elements-without-parameters.state",
          blockOfText (rootTag + ">" + unknownElements + "</STEPWRIGHT>") },
        { "many-attributes-without-session.state",
          blockOfText ("<?xml version=\"1.0\"?><STEPWRIGHT solo=\"5\"" + manyAttributes +
                       text.substr (rootEnd)) },
        { "base64-attribute-with-a-negative-count.state",
          blockOfText (rootTag + " base64:a=\"-1.AAAA\"" + text.substr (rootEnd)) },
    };
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juceSession;
    const juce::File corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto stateFolder = corpus.getChildFile ("StateFuzzer");
    const auto engineFolder = corpus.getChildFile ("EngineFuzzer");
    const auto exportFolder = corpus.getChildFile ("MidiExportFuzzer");
    for (const auto& folder : { stateFolder, engineFolder, exportFolder })
        folder.createDirectory();

    StepwrightProcessor fresh, edited;
    editEverything (edited);

    const auto freshState = stateOf (fresh), editedState = stateOf (edited);
    write (stateFolder, "new-instance.state", freshState.getData(), freshState.getSize());
    write (stateFolder, "edited-instance.state", editedState.getData(), editedState.getSize());

    // A parameter tree without a session, as a block from a host preset of another build could be.
    auto bare = juce::AudioProcessor::getXmlFromBinary (editedState.getData(),
                                                        static_cast<int> (editedState.getSize()));
    bare->removeAttribute ("session");
    juce::MemoryBlock bareState;
    juce::AudioProcessor::copyXmlToBinary (*bare, bareState);
    write (stateFolder, "without-session.state", bareState.getData(), bareState.getSize());
    for (const auto& [name, block] : outsideShapes (editedState))
        write (stateFolder, name, block.getData(), block.getSize());

    Session starter;
    starter.resetSession();
    const Bytes sessions[] = { sessionBytes (starter), sessionBytes (*edited.session) };
    const char* sessionNames[] = { "starter", "edited" };

    for (size_t i = 0; i < std::size (sessions); ++i)
    {
        const juce::String name (sessionNames[i]);

        // Export: the session's bytes taken whole (choice 1), everything else left at its first value.
        const auto exportInput = scriptInput (sessions[i], { 1 });
        write (exportFolder, name + "-session.input", exportInput.data(), exportInput.size());

        // Engine: the session copied in (step 11, whole bytes, by copy), the transport started
        // (step 9: the play switch on), then runs of 512-sample blocks (step 5, block size table
        // entry 12).
        const Bytes engineChoices = { 11, 1, 1, 9, 0, 1, 5, 1, 12, 63, 5, 1, 12, 63 };
        const auto engineInput = scriptInput (sessions[i], engineChoices);
        write (engineFolder, name + "-session-playing.input", engineInput.data(), engineInput.size());
    }
    return 0;
}
