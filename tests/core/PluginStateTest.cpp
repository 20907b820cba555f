/*
 * Tests how an instance is saved to a state block and restored from one, with whole, edited,
 * malformed and randomly damaged blocks. The fixture edits a source instance, saves it and gives
 * the target other values; a test then loads a block into the target and compares snapshots from
 * capture. A block is magic, length and XML text, and the helpers convert between these layers so
 * that a test can damage just one of them. The session version tells the outcomes apart: an
 * accepted load raises it by one and a refused load leaves it alone.
 */
#include "core/StepwrightProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Everything a state block carries, or that loading one touches.
struct InstanceState
{
    std::vector<float> parameters; // plain values in host order
    std::vector<uint8_t> session;
    int32_t solo = 0, activeScene = 0, pendingScene = 0, sessionVersion = 0;
};

InstanceState capture (const StepwrightProcessor& processor)
{
    InstanceState state;
    // Goes through the id to get plain values; the parameter's own getValue() would give them
    // normalised to 0 to 1.
    for (const auto* parameter : processor.getParameters())
        state.parameters.push_back (processor.getParameterValue (
            dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter)->paramID));

    // The session is compared as raw memory, so reserved bytes and out-of-range values count as
    // well. This relies on Session holding its data in place, without pointers to other memory.
    const auto* bytes = reinterpret_cast<const uint8_t*> (processor.session.get());
    state.session.assign (bytes, bytes + sizeof (Session));
    state.solo = processor.soloMask.load();
    state.activeScene = processor.engine.activeScene.load();
    state.pendingScene = processor.engine.pendingScene.load();
    state.sessionVersion = processor.sessionVersion.load();
    return state;
}

juce::MemoryBlock stateOf (StepwrightProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Uses the entry point a host calls, which returns nothing. Tests that need the verdict call
// loadState instead.
void load (StepwrightProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Gives nullptr when the block has no valid frame or its text does not parse.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Moves every part of an instance away from what a fresh one holds.
void editEverything (StepwrightProcessor& processor)
{
    // None of these equals its default, so a global that is not restored shows up.
    const std::pair<const char*, float> globals[] = {
        { "swing", 35.0f },     { "style", 2.0f },  { "root", 5.0f },    { "scale", 13.0f },
        { "transpose", -3.0f }, { "tempo", 97.3f }, { "volume", 12.0f }, { "sounds", 0.0f },
        { "sync", 0.0f },       { "midi", 2.0f },
    };
    for (const auto& [id, value] : globals)
        processor.setParameterValue (id, value);
    for (int n = 1; n <= trackCount; ++n)
    {
        // Odd tracks are muted and the levels run 3, 6, 9 up to 48. All levels differ, so values
        // restored to the wrong track are noticed.
        processor.setParameterValue (ParameterIds::muteId (n), static_cast<float> (n % 2));
        processor.setParameterValue (ParameterIds::levelId (n), static_cast<float> (3 * n));
    }

    auto& session = *processor.session;
    session.current.tracks[4].steps[7] = { 1, 77, 120, 3, 60, -20, 5, 0x5A };
    session.current.tracks[2].length = 200; // out of range: stored as it is, clamped where used
    // Copied after the edits above, so the stored scene carries them too.
    session.scenes[2] = session.current;
    session.sceneStored[2] = 1;
    session.customScaleMask = 0x0C31;
    // Unused bytes must also survive a save and a load.
    session.reserved[3] = 0xEE;

    processor.soloMask = 0x0104;
    processor.engine.activeScene = 2;
}

// A state block around any bytes, as copyXmlToBinary frames its text: magic, length, bytes, zero byte.
juce::MemoryBlock blockOfText (const std::string& bytes)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    // The length counts the text without its zero byte and is written lowest byte first on any
    // machine. The append below adds 1 to take in the terminator that c_str() guarantees.
    const auto length = static_cast<uint32_t> (bytes.size());
    const uint8_t lengthField[] = { static_cast<uint8_t> (length), static_cast<uint8_t> (length >> 8),
                                    static_cast<uint8_t> (length >> 16),
                                    static_cast<uint8_t> (length >> 24) };
    block.append (lengthField, 4);
    block.append (bytes.c_str(), length + 1);
    return block;
}

juce::String textOf (const juce::MemoryBlock& block)
{
    // Skips 4 bytes of magic and 4 of length. The 9 taken off the size are those 8 and the closing
    // zero byte.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   static_cast<int> (block.getSize()) - 9);
}

// What a fresh instance about to load holds, chosen so that every reset shows.
void primeForLoading (StepwrightProcessor& processor)
{
    // These values differ both from the saved ones (0x0104, scene 2) and from the cleared ones (0,
    // -1), so a field that a load forgets to write stands out.
    processor.soloMask = 0x0F00;
    processor.engine.activeScene = 6;
    processor.engine.pendingScene = 5;
}

class PluginState : public ::testing::Test
{
protected:
    PluginState()
    {
        // The order matters: the source is edited before it is saved, and the target is primed
        // before its snapshot, so "before" is exactly what a refused load must leave behind.
        editEverything (source);
        saved = stateOf (source);
        expected = capture (source);
        primeForLoading (target);
        before = capture (target);
    }

    StepwrightProcessor source, target;
    juce::MemoryBlock saved;
    InstanceState expected, before;
};
} // namespace

TEST_F (PluginState, ASavedBlockRestoresAFreshInstanceCompletely)
{
    load (target, saved);
    const auto after = capture (target);

    EXPECT_EQ (after.parameters, expected.parameters);
    EXPECT_TRUE (after.session == expected.session) << "session bytes differ";
    EXPECT_EQ (after.solo, 0x0104);
    EXPECT_EQ (after.activeScene, 2);
    // A scene change that was waiting in the target is dropped; the block does not bring one
    // along.
    EXPECT_EQ (after.pendingScene, -1);
    EXPECT_EQ (after.sessionVersion, before.sessionVersion + 1);

    // What was restored is saved again (the order of the root's attributes carries no meaning).
    EXPECT_TRUE (xmlOf (stateOf (target))->isEquivalentTo (xmlOf (saved).get(), true));
}

// Hosts compare saved states to tell whether a project changed: what was loaded saves as the same
// bytes, however often it goes round.
TEST_F (PluginState, ALoadedBlockSavesAsTheSameBytes)
{
    EXPECT_TRUE (target.loadState (saved.getData(), static_cast<int> (saved.getSize())));
    const auto once = stateOf (target);
    EXPECT_TRUE (once == saved);

    // A third instance loads what the second one saved, so a drift that needs more than one round
    // would show here.
    StepwrightProcessor third;
    load (third, once);
    EXPECT_TRUE (stateOf (third) == saved);
}

TEST (PluginStateBlock, AFreshInstanceWritesTheDocumentedBlock)
{
    StepwrightProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The 9 bytes not counted are the magic, the length field itself and the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<uint32_t> (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    // Read up to the first zero byte, which is why the terminator is checked before this.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STEPWRIGHT");
    EXPECT_EQ (xml->getStringAttribute ("sessionBytes"), "75184");
    EXPECT_EQ (xml->getStringAttribute ("solo"), "0");
    EXPECT_EQ (xml->getStringAttribute ("scene"), "-1");

    const auto sessionText = xml->getStringAttribute ("session");
    // Six characters for "75184." and one for each 6 bits of the session: 75,184 x 8 / 6 is
    // 100,245.3, rounded up to 100,246.
    EXPECT_EQ (sessionText.length(), 100252);
    EXPECT_TRUE (sessionText.startsWith ("75184."));

    juce::MemoryBlock expectedSession (processor.session.get(), sizeof (Session));
    // This is JUCE's own base64 form, with the byte count and a dot in front, so the comparison
    // uses JUCE's encoder.
    EXPECT_EQ (sessionText, expectedSession.toBase64Encoding());

    EXPECT_EQ (xml->getNumChildElements(), numParameters);
    for (auto* param : xml->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_TRUE (param->hasAttribute ("id"));
        EXPECT_TRUE (param->hasAttribute ("value"));
    }
}

TEST (PluginStateBlock, GetStateReplacesWhatTheBlockHeld)
{
    StepwrightProcessor processor;
    // Had the state been appended, these 14 bytes would stand in front of the magic and the block
    // could not be loaded.
    juce::MemoryBlock block ("leftover bytes", 14);
    processor.getStateInformation (block);
    EXPECT_EQ (block, stateOf (processor));
}

TEST_F (PluginState, BlocksThatAreNotAStateChangeNothing)
{
    const auto* bytes = static_cast<const uint8_t*> (saved.getData());
    // Copies the saved block and overwrites the length alone, lowest byte first, so that the text
    // itself stays valid.
    const auto withLengthField = [&] (uint32_t length)
    {
        juce::MemoryBlock block (saved);
        auto* field = static_cast<uint8_t*> (block.getData()) + 4;
        for (int i = 0; i < 4; ++i)
            field[i] = static_cast<uint8_t> (length >> (8 * i));
        return block;
    };
    // Well-formed XML, so what is wrong with the block is the missing frame. The padding makes
    // sure that there are 100 bytes to copy.
    const auto xmlText =
        juce::String ("<?xml version=\"1.0\"?><STEPWRIGHT solo=\"3\"/>").paddedRight (' ', 100);

    juce::MemoryBlock notXml;
    notXml.append ("VC2!", 4);
    // 0x10 is 16, the true length of the text that follows. The frame is right and the text alone
    // is at fault; the 17th byte is the terminator.
    notXml.append ("\x10\x00\x00\x00", 4);
    notXml.append ("this is no xml..\0", 17);

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "only the header", juce::MemoryBlock (bytes, 8) },
        { "text without the magic", juce::MemoryBlock (xmlText.toRawUTF8(), 100) },
        { "another magic",
          [&]
          {
              juce::MemoryBlock b (saved);
              static_cast<char*> (b.getData())[3] = '?';
              return b;
          }() },
        { "a zero length field", withLengthField (0) },
        { "a negative length field", withLengthField (0x80000000u) },
        { "text that is no XML", notXml },
        { "a document cut short", withLengthField (2000) },
    };
    // All cases can share one target, because each of them must leave it exactly as it was.
    for (const auto& [what, block] : cases)
    {
        EXPECT_FALSE (target.loadState (block.getData(), static_cast<int> (block.getSize()))) << what;
        const auto after = capture (target);
        EXPECT_EQ (after.parameters, before.parameters) << what;
        EXPECT_TRUE (after.session == before.session) << what;
        EXPECT_EQ (after.solo, before.solo) << what;
        EXPECT_EQ (after.activeScene, before.activeScene) << what;
        EXPECT_EQ (after.pendingScene, before.pendingScene) << what;
        EXPECT_EQ (after.sessionVersion, before.sessionVersion) << what;
    }

    // A host may also hand over no data at all.
    target.setStateInformation (nullptr, 0);
    EXPECT_EQ (target.sessionVersion.load(), before.sessionVersion);
}

// Small texts that the XML parser alone would not survive: it recurses per nesting level, expands
// a declaration's entities without limit and loops for ever on an instruction inside an element.
TEST_F (PluginState, DocumentsThatWouldBreakTheParserAreRefusedUnparsed)
{
    // The elements are never closed and come to about 2.1 million characters. Each sets solo to 1,
    // which differs from the primed mask, so a document that got through would be seen.
    juce::MemoryOutputStream nested;
    nested << "<?xml version=\"1.0\"?>";
    for (int i = 0; i < 100000; ++i)
        nested << "<STEPWRIGHT solo=\"1\">";

    const std::pair<const char*, juce::String> cases[] = {
        { "100,000 levels", nested.toString() },
        { "an entity that refers to itself",
          "<?xml version=\"1.0\"?><!DOCTYPE S [<!ENTITY a \"x&a;\">]><STEPWRIGHT solo=\"&a;\"/>" },
        { "a harmless declaration", "<!DOCTYPE S [<!ENTITY a \"7\">]><STEPWRIGHT solo=\"&a;\"/>" },
        // Found by the state fuzzer: the parser never returned.
        { "an instruction before text inside an element",
          "<?xml version=\"1.0\"?><STEPWRIGHT solo=\"1\"><?x y?>text</STEPWRIGHT>" },
        { "an instruction after the root", "<?xml version=\"1.0\"?><STEPWRIGHT solo=\"1\"/><?x y?>" },
    };
    for (const auto& [what, text] : cases)
    {
        // blockOfText writes a correct frame, so the refusal must come from the text. A
        // declaration or an instruction is enough for it, even a harmless one.
        load (target, blockOfText (text.toStdString()));
        EXPECT_EQ (target.soloMask.load(), before.solo) << what;
        EXPECT_EQ (target.sessionVersion.load(), before.sessionVersion) << what;
    }

    // A state with all its elements stays well inside the limit.
    load (target, saved);
    // Control case: the same target still takes a good state after all those refusals.
    EXPECT_EQ (target.soloMask.load(), expected.solo);
}

// Found by the state fuzzer: a parameter element naming "value" twice loaded the first value and
// saved the second, so the instance played level 1 and saved level 100. A name given twice is
// not well-formed XML: the block is refused whole, at the root or in any element.
TEST_F (PluginState, AnElementThatNamesAnAttributeTwiceIsRefused)
{
    const auto text = textOf (saved);
    // Without this text the replacement below would change nothing, and the case would load an
    // ordinary state.
    ASSERT_TRUE (text.contains ("<PARAM id=\"level14\" value=\""));
    const std::pair<const char*, juce::String> cases[] = {
        { "a parameter's value",
          text.replace ("<PARAM id=\"level14\" value=\"", "<PARAM id=\"level14\" value=\"1.0\" value=\"") },
        { "the solo mask", text.replace ("<STEPWRIGHT ", "<STEPWRIGHT solo=\"3\" ") },
    };
    for (const auto& [what, twice] : cases)
    {
        load (target, blockOfText (twice.toStdString()));
        EXPECT_EQ (capture (target).parameters, before.parameters) << what;
        EXPECT_EQ (target.soloMask.load(), before.solo) << what;
        EXPECT_EQ (target.sessionVersion.load(), before.sessionVersion) << what;
    }

    load (target, blockOfText (text.toStdString())); // the same text without the second name loads
    EXPECT_EQ (target.sessionVersion.load(), before.sessionVersion + 1);
}

// Found by the state fuzzer: a UTF-8 lead byte just before the end of the text made JUCE's XML
// parser step over the terminator and read past the block's copy (AddressSanitizer reports it).
// A text that is not valid UTF-8 is refused whole, wherever the bad byte is.
TEST_F (PluginState, ATextThatIsNotUtf8IsRefused)
{
    const auto text = textOf (saved);
    const auto whole = text.toStdString();
    const auto rootEnd = whole.find ("<PARAM");
    // Fatal, because substr throws when it is given npos as its start.
    ASSERT_NE (rootEnd, std::string::npos);
    // 0xDF opens a two-byte sequence and must be followed by a byte from 0x80 to 0xBF. Here it
    // meets the end of the text or 0x41, and in the last case 0x80 stands without a lead byte.
    const std::pair<const char*, std::string> cases[] = {
        { "a lead byte before the end", "<?xml version=\"1.0\"?><STEPWRIGHT solo=\"1\">\xdf" },
        { "a lead byte without its continuation",
          whole.substr (0, rootEnd) + "\xdf\x41" + whole.substr (rootEnd) },
        { "a continuation byte alone", whole.substr (0, rootEnd) + "\x80" + whole.substr (rootEnd) },
    };
    for (const auto& [what, utf8] : cases)
    {
        load (target, blockOfText (utf8));
        EXPECT_EQ (target.soloMask.load(), before.solo) << what;
        EXPECT_EQ (target.sessionVersion.load(), before.sessionVersion) << what;
    }

    load (target, blockOfText (whole)); // the same text, valid, loads
    EXPECT_EQ (target.soloMask.load(), expected.solo);
}

TEST_F (PluginState, ASessionThatDoesNotFitIsLeftAsItWasAndTheRestIsRestored)
{
    const auto sessionText = xmlOf (saved)->getStringAttribute ("session");
    // Splits at the first dot only: the dot is also a digit of JUCE's base64 alphabet and may
    // occur again in the data.
    const auto payload = sessionText.fromFirstOccurrenceOf (".", false, false);

    using Edit = std::function<void (juce::XmlElement&)>;
    // Each edit spoils the session in one way and leaves the frame, the parameters, solo and scene
    // valid. The count must be the exact size of a Session: one byte less is refused just like
    // 2,000,000,000 or a number that does not fit into 32 bits.
    const std::pair<const char*, Edit> cases[] = {
        { "no session", [] (juce::XmlElement& x) { x.removeAttribute ("session"); } },
        { "no byte count", [] (juce::XmlElement& x) { x.removeAttribute ("sessionBytes"); } },
        { "another byte count", [] (juce::XmlElement& x) { x.setAttribute ("sessionBytes", 75183); } },
        { "a text of 70000 bytes",
          [&] (juce::XmlElement& x) { x.setAttribute ("session", "70000." + payload); } },
        { "a text without a dot", [&] (juce::XmlElement& x)
          { x.setAttribute ("session", "75184" + payload.replaceCharacter ('.', 'A')); } },
        { "a negative count", [&] (juce::XmlElement& x) { x.setAttribute ("session", "-1." + payload); } },
        { "a huge count",
          [&] (juce::XmlElement& x) { x.setAttribute ("session", "2000000000." + payload); } },
        { "a count past 32 bits",
          [&] (juce::XmlElement& x) { x.setAttribute ("session", "99999999999." + payload); } },
        { "an empty text", [] (juce::XmlElement& x) { x.setAttribute ("session", ""); } },
    };
    for (const auto& [what, edit] : cases)
    {
        // A new instance for each case, since a load that restores the rest would leave the next
        // case nothing to prove.
        StepwrightProcessor fresh;
        primeForLoading (fresh);
        const auto freshState = capture (fresh);

        auto xml = xmlOf (saved);
        edit (*xml);
        load (fresh, blockOf (*xml));
        const auto after = capture (fresh);

        EXPECT_TRUE (after.session == freshState.session) << what;
        EXPECT_EQ (after.parameters, expected.parameters) << what;
        EXPECT_EQ (after.solo, expected.solo) << what;
        EXPECT_EQ (after.activeScene, expected.activeScene) << what;
        EXPECT_EQ (after.pendingScene, -1) << what;
        // The version rises although the session stayed, because the load as a whole was accepted.
        EXPECT_EQ (after.sessionVersion, freshState.sessionVersion + 1) << what;
    }
}

TEST_F (PluginState, ABareParameterTreeClearsSoloAndScene)
{
    auto xml = xmlOf (saved);
    for (const auto* name : { "session", "sessionBytes", "solo", "scene" })
        xml->removeAttribute (name);

    load (target, blockOf (*xml));
    const auto after = capture (target);

    EXPECT_TRUE (after.session == before.session);
    EXPECT_EQ (after.parameters, expected.parameters);
    // Missing attributes mean no solo and no scene, so the primed 0x0F00 and 6 must not remain. A
    // missing session differs: there the old one is kept.
    EXPECT_EQ (after.solo, 0);
    EXPECT_EQ (after.activeScene, -1);
    EXPECT_EQ (after.pendingScene, -1);
}

TEST_F (PluginState, ATreeOfAnotherNameIsAcceptedAndMissingParametersTakeTheirDefaults)
{
    auto xml = xmlOf (saved);
    xml->setTagName ("SOMETHING_ELSE");
    // The true deletes the element along with removing it from the tree.
    for (const auto* id : { "tempo", "level4", "mute1" })
        xml->removeChildElement (xml->getChildByAttribute ("id", id), true);

    load (target, blockOf (*xml));
    const auto after = capture (target);

    EXPECT_EQ (target.getParameterValue ("tempo"), 124.0f);
    EXPECT_EQ (target.getParameterValue ("level4"), 100.0f);
    EXPECT_EQ (target.getParameterValue ("mute1"), 0.0f);
    // Level 5 was saved as 3 x 5 = 15. It shows that the parameters still present are loaded from
    // the block.
    EXPECT_EQ (target.getParameterValue ("level5"), 15.0f);
    EXPECT_EQ (target.getParameterValue ("scale"), 13.0f);
    EXPECT_TRUE (after.session == expected.session);
}

TEST_F (PluginState, AParameterValueThatIsNotANumberTakesTheDefault)
{
    auto xml = xmlOf (saved);
    // NaN has no nearest end of the range, so it falls back to the default. Infinity and -1e30 can
    // be clamped and end at 100 and 0.
    xml->getChildByAttribute ("id", "volume")->setAttribute ("value", "nan");
    xml->getChildByAttribute ("id", "tempo")->setAttribute ("value", "-NaN");
    xml->getChildByAttribute ("id", "swing")->setAttribute ("value", "inf"); // clamped into the range
    xml->getChildByAttribute ("id", "level7")->setAttribute ("value", "-1e30");

    load (target, blockOf (*xml));

    EXPECT_EQ (target.getParameterValue ("volume"), 70.0f);
    EXPECT_EQ (target.getParameterValue ("tempo"), 124.0f);
    EXPECT_EQ (target.getParameterValue ("swing"), 100.0f);
    EXPECT_EQ (target.getParameterValue ("level7"), 0.0f);
    EXPECT_EQ (target.getParameterValue ("level8"), 24.0f);
}

// Found by the engine fuzzer: a host left "volume" at NaN, and saving the state made JUCE cast the
// NaN to an integer while writing it as text (UndefinedBehaviorSanitizer reports it). A value
// that is not a number is saved as missing, so it loads as its default.
TEST_F (PluginState, AParameterTheHostLeftAtNaNIsSavedAsMissing)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    auto* volume = source.parameters.getParameter ("volume");
    // Sets the parameter as a host does, past the snapping of setParameterValue. setValue does not
    // inform listeners by itself, so the next call does.
    volume->setValue (nan);
    volume->sendValueChangedMessageToListeners (nan);
    ASSERT_TRUE (std::isnan (source.getParameterValue ("volume")));

    const auto block = stateOf (source);
    const auto xml = xmlOf (block);
    const auto* element = xml->getChildByAttribute ("id", "volume");
    ASSERT_NE (element, nullptr);
    // The element stays and lacks just its value, which the load then treats like any missing
    // value.
    EXPECT_FALSE (element->hasAttribute ("value"));

    load (target, block);
    EXPECT_EQ (target.getParameterValue ("volume"), 70.0f);
    // Index 5 is the tempo in host order, saved as 97.3.
    EXPECT_EQ (target.getParameterValue ("tempo"), expected.parameters[5]);
}

TEST_F (PluginState, ASessionTextShorterThanItsCountIsTakenAsDecoded)
{
    // The count alone sets the size; characters that are missing count as zero bits.
    auto xml = xmlOf (saved);
    // Four characters carry 24 bits, so at most the first 3 of the 75,184 bytes can differ from
    // zero.
    xml->setAttribute ("session", "75184.ABCD");
    load (target, blockOf (*xml));

    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding ("75184.ABCD"));
    ASSERT_EQ (decoded.getSize(), sizeof (Session));
    EXPECT_EQ (std::memcmp (target.session.get(), decoded.getData(), sizeof (Session)), 0);
}

TEST_F (PluginState, TheLiveTreeDropsTheSessionTextButASaveWritesItAgain)
{
    load (target, saved);
    // The text of about 100,000 characters is not kept in the live tree; a save encodes it anew
    // from the session.
    EXPECT_FALSE (target.parameters.state.hasProperty ("session"));
    EXPECT_TRUE (target.parameters.state.hasProperty ("sessionBytes"));

    const auto xml = xmlOf (stateOf (target));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("session"), xmlOf (saved)->getStringAttribute ("session"));
}

// Truncated, bit-flipped, overwritten and random blocks: loading one may change the instance
// but must never crash or touch memory it does not own (run this under AddressSanitizer too), and
// the instance must stay usable.
TEST_F (PluginState, MutatedBlocksNeverBreakTheInstance)
{
    constexpr int numBlocks = 600;
    const auto* original = static_cast<const uint8_t*> (saved.getData());
    const auto originalSize = saved.getSize();
    // Bytes that make a mutation land on something the parsers care about.
    const uint8_t interesting[] = { '<', '>', '"', '.', '-', '9', '=', '/', 0, 0x80, 0xC3, 0xE2, 0xF0, 0xFF };

    juce::AudioBuffer<float> buffer (2, 64);
    for (uint32_t seed = 1; seed <= numBlocks; ++seed)
    {
        // Each block has its own seed, so the damage can be made again from the seed in the
        // failure message. Plain modulo is used because the standard distributions may give other
        // numbers with another library.
        std::mt19937 random (seed);
        // The lower bound of 1 prevents a modulo by zero when there is nothing to choose from.
        const auto below = [&] (size_t n)
        { return static_cast<size_t> (random() % std::max<size_t> (n, 1)); };

        std::vector<uint8_t> block (original, original + originalSize);
        // The seed picks the kind of damage in turn, which makes 120 blocks of each.
        switch (seed % 5)
        {
        case 0:
            block.resize (below (originalSize));
            break;
        case 1:
            for (int flips = 1 + static_cast<int> (below (16)); flips > 0; --flips)
                block[below (block.size())] ^= static_cast<uint8_t> (1u << below (8));
            break;
        case 2:
            for (int hits = 1 + static_cast<int> (below (8)); hits > 0; --hits)
                block[below (block.size())] = interesting[below (sizeof (interesting))];
            break;
        case 3:
            for (int i = 4; i < 8; ++i) // the length field
                block[(size_t)i] = static_cast<uint8_t> (random());
            // The length field is random and the real size may be shorter or up to 63 bytes longer
            // than the original, so the two rarely agree. Bytes added at the end are zero.
            block.resize (below (originalSize + 64));
            break;
        default:
            block.resize (below (4096));
            for (auto& byte : block)
                byte = static_cast<uint8_t> (random());
            // About half of the random blocks get the magic, to take them past the first check and
            // on to the length and the text.
            if (block.size() >= 4 && random() % 2 == 0)
                std::memcpy (block.data(), "VC2!", 4);
            break;
        }

        target.setStateInformation (block.data(), static_cast<int> (block.size()));

        for (const auto* parameter : target.getParameters())
        {
            const auto value = parameter->getValue();
            // Written so that NaN fails as well, since any comparison with it is false.
            ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << "seed " << seed;
        }
        juce::MidiBuffer midi;
        // The sequencer runs on whatever session the damaged block left behind, and the damage
        // accumulates in the same target over all rounds.
        target.processBlock (buffer, midi);
        ASSERT_GT (stateOf (target).getSize(), 9u) << "seed " << seed;
    }
}
