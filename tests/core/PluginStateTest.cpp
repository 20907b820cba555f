/*
 * Checks how a plugin instance is written to a state block and read back, from plain round trips
 * to blocks that have to be refused. The fixture prepares one edited instance, whose block is
 * kept, and one primed instance to load into. Small helpers turn a block into XML or text and
 * back, so that a test can alter it on the way. Snapshots of parameters, session bytes, solo mask,
 * scenes and session version are then compared. A refused block has to leave the snapshot as it
 * was, version included, while an accepted one raises the version by one.
 */
#include "core/StepwrightProcessor.h"
#include "support/StateBlockText.h"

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
    // Two tests read the tempo by position as parameters[5], so a change to the host order has to
    // be carried into them.
    std::vector<float> parameters; // plain values in host order
    std::vector<uint8_t> session;
    // The version counts accepted loads, so tests compare it with an earlier reading of the same
    // instance and not with a fixed number.
    int32_t solo = 0, activeScene = 0, pendingScene = 0, sessionVersion = 0;
};

// Reads each parameter through its ID, which needs every registered parameter to derive from
// AudioProcessorParameterWithID. The result is a copy, so it stays valid after the processor
// changes or is destroyed.
InstanceState capture (const StepwrightProcessor& processor)
{
    InstanceState state;
    for (const auto* parameter : processor.getParameters())
        state.parameters.push_back (processor.getParameterValue (
            dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter)->paramID));

    // The session is copied as raw bytes, so a comparison also covers values that are out of range
    // and the reserved bytes, which a field-by-field check could miss.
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

// setStateInformation returns nothing. Tests that need to know whether a block was taken call
// loadState instead, or watch the session version.
void load (StepwrightProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Goes through JUCE's own reader and not the processor's loader, so a test sees what was written
// without the loader's checks. The result is null when the magic or the XML cannot be read.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// copyXmlToBinary writes the magic, the length field and the closing zero itself, so XML edited in
// a test comes back as a block with a matching header.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Moves every part of an instance away from what a fresh one holds.
void editEverything (StepwrightProcessor& processor)
{
    // These are plain values, not the 0 to 1 range the host uses. The tempo of 97.3 has no exact
    // binary form, so it also shows whether the text in the block keeps enough digits.
    const std::pair<const char*, float> globals[] = {
        { "swing", 35.0f },     { "style", 2.0f },  { "root", 5.0f },    { "scale", 13.0f },
        { "transpose", -3.0f }, { "tempo", 97.3f }, { "volume", 12.0f }, { "sounds", 0.0f },
        { "sync", 0.0f },       { "midi", 2.0f },
    };
    for (const auto& [id, value] : globals)
        processor.setParameterValue (id, value);
    // Odd tracks are muted and track n gets level 3 * n, so neighbouring tracks differ and a
    // mix-up would show. Later tests rely on this: level5 is 15 and level8 is 24.
    for (int n = 1; n <= trackCount; ++n)
    {
        processor.setParameterValue (ParameterIds::muteId (n), static_cast<float> (n % 2));
        processor.setParameterValue (ParameterIds::levelId (n), static_cast<float> (3 * n));
    }

    auto& session = *processor.session;
    session.current.tracks[4].steps[7] = { 1, 77, 120, 3, 60, -20, 5, 0x5A };
    session.current.tracks[2].length = 200; // out of range: stored as it is, clamped where used
    // The copy has to come after the edits to the current pattern, so that the scene also holds
    // the changed step and the stored length of 200.
    session.scenes[2] = session.current;
    session.sceneStored[2] = 1;
    session.customScaleMask = 0x0C31;
    // A byte of the reserved area is set as well, so the round trip covers the whole struct and
    // not just the fields in use.
    session.reserved[3] = 0xEE;

    // 0x0104 sets bits 2 and 8. The pending scene is left alone, because a load resets it to -1
    // whatever the saved instance held.
    processor.soloMask = 0x0104;
    processor.engine.activeScene = 2;
}

// The text starts after 8 header bytes (4 of magic, 4 of length) and ends before one closing zero,
// hence the offset of 8 and the 9 bytes taken off the size.
juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   static_cast<int> (block.getSize()) - 9);
}

// What a fresh instance about to load holds, chosen so that every reset shows.
void primeForLoading (StepwrightProcessor& processor)
{
    // Each value differs both from the saved one and from the one used when an attribute is
    // missing: solo 0x0F00 against 0x0104 and 0, active scene 6 against 2 and -1, pending scene 5
    // against -1.
    processor.soloMask = 0x0F00;
    processor.engine.activeScene = 6;
    processor.engine.pendingScene = 5;
}

// Gives each test its own pair of instances. The order in the constructor matters: the source is
// edited before it is saved and captured, and the target is primed before its snapshot is taken,
// so "before" holds the primed values that a refused block must leave in place.
class PluginState : public ::testing::Test
{
protected:
    PluginState()
    {
        editEverything (source);
        saved = stateOf (source);
        expected = capture (source);
        primeForLoading (target);
        before = capture (target);
    }

    StepwrightProcessor source, target;
    juce::MemoryBlock saved;
    // Some tests compare a loaded instance with "expected" as a whole, pending scene included.
    // That holds because the source has no scene pending, so its value is the same -1 that a load
    // sets.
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
    EXPECT_EQ (after.pendingScene, -1);
    // One load counts as one change, although parameters, session, solo mask and scenes are all
    // replaced.
    EXPECT_EQ (after.sessionVersion, before.sessionVersion + 1);

    // What was restored is saved again (the order of the root's attributes carries no meaning).
    EXPECT_TRUE (xmlOf (stateOf (target))->isEquivalentTo (xmlOf (saved).get(), true));
}

// Hosts compare saved states to tell whether a project changed: what was loaded saves as the same
// bytes, however often it goes round.
TEST_F (PluginState, ALoadedBlockSavesAsTheSameBytes)
{
    // Calls loadState directly, because setStateInformation would hide a refusal and the
    // comparison below would then fail without saying why.
    EXPECT_TRUE (target.loadState (saved.getData(), static_cast<int> (saved.getSize())));
    const auto once = stateOf (target);
    EXPECT_TRUE (once == saved);

    // A second generation, loaded from the re-saved block into an instance that was not primed,
    // shows that the bytes do not depend on what the loading instance held before.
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
    // The length field counts the text alone. From the whole size, 8 header bytes and the closing
    // zero are taken off, which makes 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<uint32_t> (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    // Building the string without a length makes it stop at the first zero byte, so it also relies
    // on the closing zero checked above.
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
    // JUCE's base-64 form is the byte count, a dot, then 6 bits per character. 75184 bytes are
    // 601472 bits, which need 100246 characters; with the 6 characters of "75184." that makes
    // 100252. A change to the size of Session changes this number and the attribute above.
    EXPECT_EQ (sessionText.length(), 100252);
    EXPECT_TRUE (sessionText.startsWith ("75184."));

    juce::MemoryBlock expectedSession (processor.session.get(), sizeof (Session));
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
    // The block starts with 14 bytes of other content. Had the save been appended to them, the
    // magic would no longer stand at the front and the block could not be loaded.
    juce::MemoryBlock block ("leftover bytes", 14);
    processor.getStateInformation (block);
    EXPECT_EQ (block, stateOf (processor));
}

TEST_F (PluginState, BlocksThatAreNotAStateChangeNothing)
{
    const auto* bytes = static_cast<const uint8_t*> (saved.getData());
    // Rewrites just bytes 4 to 7, lowest byte first, and leaves the rest of the saved block
    // intact. A length of 2000 (0x7D0) becomes D0 07 00 00, so the loader sees a text that stops
    // early inside a block that is long enough.
    const auto withLengthField = [&] (uint32_t length)
    {
        juce::MemoryBlock block (saved);
        auto* field = static_cast<uint8_t*> (block.getData()) + 4;
        for (int i = 0; i < 4; ++i)
            field[i] = static_cast<uint8_t> (length >> (8 * i));
        return block;
    };
    // The document itself is 43 characters long. Padding it to 100 lets the case below copy
    // exactly 100 bytes without reading past the string.
    const auto xmlText =
        juce::String ("<?xml version=\"1.0\"?><STEPWRIGHT solo=\"3\"/>").paddedRight (' ', 100);

    // The header is correct here: 0x10 announces 16 characters and the closing zero is the 17th
    // byte. The refusal therefore has to come from the text. The sizes are given by hand because
    // both pieces contain zero bytes, which would end a plain C string early.
    juce::MemoryBlock notXml;
    notXml.append ("VC2!", 4);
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
    // The same target serves all cases and is compared with the first snapshot each time, so a
    // change made by one case cannot be hidden by the next.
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

    // A host may hand over no data at all. This goes through the public entry point, and the
    // unchanged version shows that nothing was loaded.
    target.setStateInformation (nullptr, 0);
    EXPECT_EQ (target.sessionVersion.load(), before.sessionVersion);
}

// Small texts that the XML parser alone would not survive: it recurses per nesting level, expands
// a declaration's entities without limit and loops for ever on an instruction inside an element.
TEST_F (PluginState, DocumentsThatWouldBreakTheParserAreRefusedUnparsed)
{
    // The elements are opened and not closed, which gives a parser 100,000 levels to descend. The
    // count is also far past the 256 element openings that a block may have.
    juce::MemoryOutputStream nested;
    nested << "<?xml version=\"1.0\"?>";
    for (int i = 0; i < 100000; ++i)
        nested << "<STEPWRIGHT solo=\"1\">";

    // The harmless declaration shows that a document type is refused for being there, whatever its
    // entities would expand to. The solo values 1 and 7 differ from the primed mask, so a partial
    // load would be noticed.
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
        load (target, blockOfText (text.toStdString()));
        EXPECT_EQ (target.soloMask.load(), before.solo) << what;
        EXPECT_EQ (target.sessionVersion.load(), before.sessionVersion) << what;
    }

    // A state with all its elements stays well inside the limit.
    load (target, saved);
    EXPECT_EQ (target.soloMask.load(), expected.solo);
}

// Found by the state fuzzer: a parameter element naming "value" twice loaded the first value and
// saved the second, so the instance played level 1 and saved level 100. A name given twice is
// not well-formed XML: the block is refused whole, at the root or in any element.
TEST_F (PluginState, AnElementThatNamesAnAttributeTwiceIsRefused)
{
    const auto text = textOf (saved);
    // Guards the replacements below. If this text were not found, replace would return the block
    // unchanged and the case would test a valid state without saying so.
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
    // A rise of exactly one, measured from before the loop, shows that the two refused blocks were
    // not counted and the good one was counted once.
    EXPECT_EQ (target.sessionVersion.load(), before.sessionVersion + 1);
}

// Found by the state fuzzer: a UTF-8 lead byte just before the end of the text made JUCE's XML
// parser step over the terminator and read past the block's copy (AddressSanitizer reports it).
// A text that is not valid UTF-8 is refused whole, wherever the bad byte is.
TEST_F (PluginState, ATextThatIsNotUtf8IsRefused)
{
    const auto text = textOf (saved);
    const auto whole = text.toStdString();
    // The bad bytes go in between the root's opening tag and its first child. At that place
    // ordinary text is allowed, so the encoding alone decides the outcome.
    const auto rootEnd = whole.find ("<PARAM");
    ASSERT_NE (rootEnd, std::string::npos);
    // 0xDF announces a two-byte character. In the first case the closing zero follows it, in the
    // second an "A" (0x41), which is no continuation byte. The "A" is written as \x41 because a
    // plain A right after \xdf would be read as a further hex digit of the same escape.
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
    // The dot is also a digit of JUCE's base-64 alphabet, so the payload can contain more of them.
    // Cutting at the first one removes just the count, and the case without a dot has to replace
    // the others as well.
    const auto payload = sessionText.fromFirstOccurrenceOf (".", false, false);

    using Edit = std::function<void (juce::XmlElement&)>;
    // The size is stated twice, in sessionBytes and in front of the dot, and the cases break one
    // or the other. 75183 is a single byte short of the real size; the huge counts would ask for a
    // very large buffer, or overflow, if they were used before being compared with the size of
    // Session.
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
        // These blocks are accepted, so each case needs a new instance. With a shared one, values
        // restored by an earlier case would hide parts that a later case failed to restore.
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
        // The version rises even though the session bytes stay as they were, because the rest of
        // the block was loaded.
        EXPECT_EQ (after.sessionVersion, freshState.sessionVersion + 1) << what;
    }
}

TEST_F (PluginState, ABareParameterTreeClearsSoloAndScene)
{
    auto xml = xmlOf (saved);
    // What remains is a root with nothing but parameter elements. A missing solo or scene is not
    // the same as "keep": the primed 0x0F00 and 6 have to give way to 0 and -1.
    for (const auto* name : { "session", "sessionBytes", "solo", "scene" })
        xml->removeAttribute (name);

    load (target, blockOf (*xml));
    const auto after = capture (target);

    EXPECT_TRUE (after.session == before.session);
    EXPECT_EQ (after.parameters, expected.parameters);
    EXPECT_EQ (after.solo, 0);
    EXPECT_EQ (after.activeScene, -1);
    EXPECT_EQ (after.pendingScene, -1);
}

TEST_F (PluginState, ATreeOfAnotherNameIsAcceptedAndMissingParametersTakeTheirDefaults)
{
    auto xml = xmlOf (saved);
    xml->setTagName ("SOMETHING_ELSE");
    // The saved block held 97.3, 12 and 1 for these three, so the expected 124, 100 and 0 cannot
    // have come from it. level5 and scale stay in the block and show that the other elements were
    // still read.
    for (const auto* id : { "tempo", "level4", "mute1" })
        xml->removeChildElement (xml->getChildByAttribute ("id", id), true);

    load (target, blockOf (*xml));
    const auto after = capture (target);

    EXPECT_EQ (target.getParameterValue ("tempo"), 124.0f);
    EXPECT_EQ (target.getParameterValue ("level4"), 100.0f);
    EXPECT_EQ (target.getParameterValue ("mute1"), 0.0f);
    EXPECT_EQ (target.getParameterValue ("level5"), 15.0f);
    EXPECT_EQ (target.getParameterValue ("scale"), 13.0f);
    EXPECT_TRUE (after.session == expected.session);
}

TEST_F (PluginState, AParameterValueThatIsNotANumberTakesTheDefault)
{
    auto xml = xmlOf (saved);
    // Two spellings of NaN are used, with different case and sign. An infinity or a huge number
    // still has a direction, so it ends at the limit of the range: swing at 100 and level7 at 0.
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
    // setValue changes the parameter without telling listeners. The explicit message carries the
    // NaN on to the value the processor reads, and the assertion after it makes sure the starting
    // condition has really been reached.
    volume->setValue (nan);
    volume->sendValueChangedMessageToListeners (nan);
    ASSERT_TRUE (std::isnan (source.getParameterValue ("volume")));

    const auto block = stateOf (source);
    const auto xml = xmlOf (block);
    const auto* element = xml->getChildByAttribute ("id", "volume");
    ASSERT_NE (element, nullptr);
    // The element stays and just its value is left out. On loading, that has the same effect as a
    // missing parameter, so the volume comes back as 70 and the tempo beside it keeps its saved
    // value.
    EXPECT_FALSE (element->hasAttribute ("value"));

    load (target, block);
    EXPECT_EQ (target.getParameterValue ("volume"), 70.0f);
    EXPECT_EQ (target.getParameterValue ("tempo"), expected.parameters[5]);
}

TEST_F (PluginState, ASessionTextShorterThanItsCountIsTakenAsDecoded)
{
    // The count alone sets the size; characters that are missing count as zero bits.
    auto xml = xmlOf (saved);
    // Four characters carry 24 bits, which is 3 bytes. The count still promises 75184, so the size
    // check passes and the remaining bytes become zero.
    xml->setAttribute ("session", "75184.ABCD");
    load (target, blockOf (*xml));

    juce::MemoryBlock decoded;
    // JUCE decodes the same text separately to provide the reference, so the test does not need to
    // spell out how the bits are packed.
    ASSERT_TRUE (decoded.fromBase64Encoding ("75184.ABCD"));
    ASSERT_EQ (decoded.getSize(), sizeof (Session));
    EXPECT_EQ (std::memcmp (target.session.get(), decoded.getData(), sizeof (Session)), 0);
}

TEST_F (PluginState, TheLiveTreeDropsTheSessionTextButASaveWritesItAgain)
{
    load (target, saved);
    // The live tree keeps the byte count but not the text of about 100,000 characters. Code that
    // wants the session has to read the session itself and not this property.
    EXPECT_FALSE (target.parameters.state.hasProperty ("session"));
    EXPECT_TRUE (target.parameters.state.hasProperty ("sessionBytes"));

    // The save has to build the text anew from the session bytes, since the tree no longer has it.
    const auto xml = xmlOf (stateOf (target));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("session"), xmlOf (saved)->getStringAttribute ("session"));
}

// Truncated, bit-flipped, overwritten and random blocks: loading one may change the instance
// but must never crash or touch memory it does not own (run this under AddressSanitizer too), and
// the instance must stay usable.
TEST_F (PluginState, MutatedBlocksNeverBreakTheInstance)
{
    // The kind of damage follows from seed % 5, so 600 blocks give 120 of each kind.
    constexpr int numBlocks = 600;
    const auto* original = static_cast<const uint8_t*> (saved.getData());
    const auto originalSize = saved.getSize();
    // Bytes that make a mutation land on something the parsers care about.
    const uint8_t interesting[] = { '<', '>', '"', '.', '-', '9', '=', '/', 0, 0x80, 0xC3, 0xE2, 0xF0, 0xFF };

    juce::AudioBuffer<float> buffer (2, 64);
    for (uint32_t seed = 1; seed <= numBlocks; ++seed)
    {
        // The generator starts again from the block's own number. A seed printed by a failed
        // assertion is therefore enough to build the same block again.
        std::mt19937 random (seed);
        // Gives 0 to n - 1. An n of 0 is treated as 1, which avoids a division by zero and returns
        // 0.
        const auto below = [&] (size_t n)
        { return static_cast<size_t> (random() % std::max<size_t> (n, 1)); };

        std::vector<uint8_t> block (original, original + originalSize);
        switch (seed % 5)
        {
        case 0:
            block.resize (below (originalSize));
            break;
        case 1:
            // Flips 1 to 16 bits at random places. The same bit can be hit twice, so a block may
            // come out with fewer changes than the count.
            for (int flips = 1 + static_cast<int> (below (16)); flips > 0; --flips)
                block[below (block.size())] ^= static_cast<uint8_t> (1u << below (8));
            break;
        case 2:
            for (int hits = 1 + static_cast<int> (below (8)); hits > 0; --hits)
                block[below (block.size())] = interesting[below (sizeof (interesting))];
            break;
        case 3:
            // The length bytes are written before the resize, while the block still has its full
            // size; afterwards it may be shorter than 8 bytes. It can also grow by up to 63 bytes,
            // which are zero.
            for (int i = 4; i < 8; ++i) // the length field
                block[(size_t)i] = static_cast<uint8_t> (random());
            block.resize (below (originalSize + 64));
            break;
        default:
            block.resize (below (4096));
            for (auto& byte : block)
                byte = static_cast<uint8_t> (random());
            // About half of the random blocks get the right magic, so that they pass the first
            // check and reach the later ones. The size test keeps the copy inside blocks shorter
            // than 4 bytes.
            if (block.size() >= 4 && random() % 2 == 0)
                std::memcpy (block.data(), "VC2!", 4);
            break;
        }

        // The target is not replaced between blocks, so what one damaged block leaves behind
        // becomes the starting point for the next.
        target.setStateInformation (block.data(), static_cast<int> (block.size()));

        for (const auto* parameter : target.getParameters())
        {
            const auto value = parameter->getValue();
            // Both comparisons are false for NaN, so this rejects it along with values outside 0
            // to 1.
            ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << "seed " << seed;
        }
        juce::MidiBuffer midi;
        target.processBlock (buffer, midi);
        // Header and closing zero take 9 bytes, so a larger block means that the instance could
        // still write some text.
        ASSERT_GT (stateOf (target).getSize(), 9u) << "seed " << seed;
    }
}

namespace
{
// Leaves out the session version on purpose: it counts loads, so two instances with equal content
// can differ in it.
bool sameRestoredState (const InstanceState& a, const InstanceState& b)
{
    return a.parameters == b.parameters && a.session == b.session && a.solo == b.solo &&
           a.activeScene == b.activeScene && a.pendingScene == b.pendingScene;
}

// Element openings and attributes as the loader counts them: every "<" that does not start a
// closing tag (the XML header's included), every "=".
int countOf (const std::string& text, char c)
{
    // For "<a b="1"></a>" this gives 1 for "<" and 1 for "=". A "<" as the very last character
    // counts as an opening, and the test for that comes first so that text[i + 1] is not read past
    // the end.
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        count += text[i] == c && (c != '<' || i + 1 == text.size() || text[i + 1] != '/') ? 1 : 0;
    return count;
}
} // namespace

// A host that saved a block only in part, or a file cut short: every length of a real block
// either restores all that the whole block restores or changes nothing.
TEST_F (PluginState, EveryCutOfASavedBlockRestoresItAllOrChangesNothing)
{
    // The reference comes from a real load of the whole block into a primed instance, so it has
    // been through the same steps as the cuts compared with it.
    StepwrightProcessor whole;
    primeForLoading (whole);
    load (whole, saved);
    const auto restored = capture (whole);

    auto cutTarget = std::make_unique<StepwrightProcessor>();
    primeForLoading (*cutTarget);
    const auto primed = capture (*cutTarget);

    const auto* bytes = static_cast<const char*> (saved.getData());
    std::vector<size_t> taken;
    // The loop runs through about 100,000 sizes. Stopping after five faults keeps a broken loader
    // from filling the log.
    int faults = 0;
    for (size_t size = 0; size <= saved.getSize() && faults < 5; ++size)
    {
        const bool loaded = cutTarget->loadState (bytes, static_cast<int> (size));
        const auto after = capture (*cutTarget);
        if (!loaded)
        {
            if (!sameRestoredState (after, primed) || after.sessionVersion != primed.sessionVersion)
            {
                ADD_FAILURE() << "a block cut to " << size << " bytes was refused but changed the instance";
                ++faults;
            }
            // A refused block leaves the instance primed, so it can be used for the next size.
            // Making a new one each time would be needless work.
            continue;
        }

        taken.push_back (size);
        if (!sameRestoredState (after, restored))
        {
            ADD_FAILURE() << "a block cut to " << size << " bytes restored a part of the whole";
            ++faults;
        }
        // After a load the instance holds the restored state. Without a new one, a later refusal
        // would be compared with the primed snapshot and reported as a change.
        cutTarget = std::make_unique<StepwrightProcessor>();
        primeForLoading (*cutTarget);
    }
    // The whole text is there only without the closing zero byte, or with it.
    EXPECT_EQ (taken, (std::vector<size_t>{ saved.getSize() - 1, saved.getSize() }));
}

TEST_F (PluginState, ATextThatIsNotOneWholeDocumentChangesNothing)
{
    const auto text = textOf (saved).toStdString();
    // Keeps the text up to and including the first place where the given words occur, so a cut can
    // be named by what stands before it and not by a position that moves with the content.
    const auto cutAfter = [&text] (const std::string& what)
    { return text.substr (0, text.find (what) + what.size()); };
    const auto closing = text.rfind ("</STEPWRIGHT>");
    ASSERT_NE (closing, std::string::npos);
    // Ending just before the root's closing tag lets a case add something as the last content of
    // the root and then close it, close it wrongly or leave it open.
    const auto beforeClosing = text.substr (0, closing);

    const std::pair<const char*, std::string> cases[] = {
        // Found from outside: JUCE's parser took these, resetting the parameters, the solo mask and
        // the scene, and in the first case the session too.
        { "cut just after the session's size", cutAfter ("sessionBytes=\"75184\"") },
        { "cut after an attribute's \"=\"", cutAfter ("solo=") },
        { "cut after the root's name", cutAfter ("<STEPWRIGHT") },
        { "cut inside the root's closing tag", text.substr (0, text.size() - 3) },
        { "a closing tag without its \">\"", text.substr (0, text.size() - 1) },
        { "a closing tag that names another element", beforeClosing + "</PARAM>" },
        { "an element after the root", text + "<PARAM id=\"volume\" value=\"3\"/>" },
        { "text after the root", text + " and more" },
        { "a comment after the root left open", text + "<!-- open" },
        { "a CDATA section left open", beforeClosing + "<![CDATA[ open" },
        { "an element inside the root left open", beforeClosing + "<PARAM id=\"volume\" value=\"3\">" },
        { "an attribute's quote left open", cutAfter ("solo=\"") + "1 scene=" },
        { "an attribute without a value",
          cutAfter ("<STEPWRIGHT") + " lonely" + text.substr (cutAfter ("<STEPWRIGHT").size()) },
    };
    for (const auto& [what, broken] : cases)
    {
        EXPECT_FALSE (target.loadState (blockOfText (broken).getData(),
                                        static_cast<int> (blockOfText (broken).getSize())))
            << what;
        const auto after = capture (target);
        EXPECT_TRUE (sameRestoredState (after, before)) << what;
        EXPECT_EQ (after.sessionVersion, before.sessionVersion) << what;
    }

    // What a whole document may hold around and between its elements still loads.
    const std::pair<const char*, std::string> whole[] = {
        { "comments before and after the root",
          "<!-- before -->" + text.substr (text.find ("?>") + 2) + "<!-- after -->" },
        { "white space after the root", text + " \r\n\t" },
        { "text, a comment and CDATA inside the root",
          beforeClosing + "text<!-- a > b --><![CDATA[ <x> ]]></STEPWRIGHT >" },
        { "single quotes",
          cutAfter ("<STEPWRIGHT") + " x='a \"b\"'" + text.substr (cutAfter ("<STEPWRIGHT").size()) },
    };
    // The ">" in the comment, the "<x>" in the CDATA section and the double quotes inside single
    // quotes are content, not markup. A check that looks for bare characters would refuse these
    // documents.
    for (const auto& [what, document] : whole)
    {
        StepwrightProcessor fresh;
        primeForLoading (fresh);
        const auto block = blockOfText (document);
        EXPECT_TRUE (fresh.loadState (block.getData(), static_cast<int> (block.getSize()))) << what;
        EXPECT_TRUE (sameRestoredState (capture (fresh), expected)) << what;
    }
}

// A real block is about 100 KiB, with 44 element openings and 90 attributes, names of at most 12
// characters. Far beyond that a block is refused before it is parsed; up to the bounds it loads.
TEST_F (PluginState, BlocksFarBeyondAnyStateAreRefusedAndBlocksAtTheBoundsLoad)
{
    const auto text = textOf (saved).toStdString();
    // The first ">" after the root's name ends its opening tag, because no attribute value in the
    // saved text contains one.
    const auto rootEnd = text.find ('>', text.find ("<STEPWRIGHT"));
    const auto closing = text.rfind ("</STEPWRIGHT>");
    // The 44 openings are the XML header, the root and 42 parameters. For 256 the loop therefore
    // adds 212 empty elements, each counted once because its slash does not directly follow the
    // "<".
    const auto withElements = [&] (int openings)
    {
        std::string extra;
        for (int i = countOf (text, '<'); i < openings; ++i)
            extra += "<X/>";
        return text.substr (0, closing) + extra + text.substr (closing);
    };
    // The 90 attributes are 2 in the XML header, 4 on the root and 2 for each of 42 parameters, so
    // 934 are added to reach 1024. The running number keeps the names different, since a repeated
    // name would be refused for another reason.
    const auto withAttributes = [&] (int attributes)
    {
        std::string extra;
        for (int i = countOf (text, '='); i < attributes; ++i)
            extra += " a" + std::to_string (i) + "=\"\"";
        return text.substr (0, rootEnd) + extra + text.substr (rootEnd);
    };
    // Replaces the name in the opening and the closing tag alike, as they have to match. The 11 is
    // the length of "<STEPWRIGHT".
    const auto withRootName = [&] (size_t length)
    {
        const std::string name (length, 'N');
        return "<?xml version=\"1.0\"?><" + name +
               text.substr (text.find ("<STEPWRIGHT") + 11, closing - text.find ("<STEPWRIGHT") - 11) + "</" +
               name + ">";
    };
    // The added bytes are zero and come after the closing zero, while the length field still gives
    // the old text length. Just the size of the block is tested, not its content.
    const auto grownTo = [this] (size_t size)
    {
        juce::MemoryBlock block (saved);
        block.setSize (size, true);
        return block;
    };
    constexpr auto maxBytes = static_cast<size_t> (StepwrightProcessor::maxStateBytes);

    // Each pair differs by a single byte, element, attribute or character, so both an off-by-one
    // and a shifted limit show up.
    const std::tuple<const char*, juce::MemoryBlock, juce::MemoryBlock> bounds[] = {
        { "bytes", grownTo (maxBytes), grownTo (maxBytes + 1) },
        { "element openings", blockOfText (withElements (256)), blockOfText (withElements (257)) },
        { "attributes", blockOfText (withAttributes (1024)), blockOfText (withAttributes (1025)) },
        { "the root's name", blockOfText (withRootName (255)), blockOfText (withRootName (256)) },
    };
    for (const auto& [what, atTheBound, beyond] : bounds)
    {
        EXPECT_FALSE (target.loadState (beyond.getData(), static_cast<int> (beyond.getSize()))) << what;
        EXPECT_TRUE (sameRestoredState (capture (target), before)) << what;

        StepwrightProcessor fresh;
        primeForLoading (fresh);
        EXPECT_TRUE (fresh.loadState (atTheBound.getData(), static_cast<int> (atTheBound.getSize()))) << what;
        EXPECT_TRUE (sameRestoredState (capture (fresh), expected)) << what;
    }
    // Checked once after the loop, since one wrongly accepted block among the four would have
    // raised the version.
    EXPECT_EQ (target.sessionVersion.load(), before.sessionVersion);
}

// JUCE's parameter state takes, for each parameter, the last direct child that names it, whatever
// its tag. Found from outside: a NaN carried by another tag reached "volume", silenced the
// built-in sounds and was saved again.
TEST_F (PluginState, NoValueThatIsNotANumberReachesAParameterWhateverElementCarriesIt)
{
    // Returns a raw pointer because addChildElement and insertChildElement take ownership. Every
    // element made here has to be handed to one of them.
    const auto otherElement = [] (const char* value)
    {
        auto* element = new juce::XmlElement ("OTHER");
        element->setAttribute ("id", "volume");
        element->setAttribute ("value", value);
        return element;
    };
    using Edit = std::function<void (juce::XmlElement&)>;
    // The number is the volume expected after loading. It is the default 70 when the last direct
    // child naming the parameter holds a NaN, the saved 12 when the original PARAM is still the
    // last one, and 33 when a later element gives a real number.
    const std::tuple<const char*, Edit, float> cases[] = {
        { "another tag in place of PARAM",
          [] (juce::XmlElement& x)
          {
              auto* volume = x.getChildByAttribute ("id", "volume");
              volume->setTagName ("OTHER");
              volume->setAttribute ("value", "nan");
          },
          70.0f },
        { "another tag after the PARAM",
          [&] (juce::XmlElement& x) { x.addChildElement (otherElement ("nan")); }, 70.0f },
        { "a second PARAM after the first",
          [&] (juce::XmlElement& x)
          {
              auto* second = otherElement ("-NaN");
              second->setTagName ("PARAM");
              x.addChildElement (second);
          },
          70.0f },
        { "another tag before the PARAM",
          [&] (juce::XmlElement& x) { x.insertChildElement (otherElement ("nan"), 0); }, 12.0f },
        { "inside another parameter's element",
          [&] (juce::XmlElement& x)
          { x.getChildByAttribute ("id", "tempo")->addChildElement (otherElement ("nan")); },
          12.0f },
        // A number is taken from any tag, as before.
        { "a number from another tag after the PARAM",
          [&] (juce::XmlElement& x) { x.addChildElement (otherElement ("33")); }, 33.0f },
    };
    for (const auto& [what, edit, volume] : cases)
    {
        StepwrightProcessor fresh;
        auto xml = xmlOf (saved);
        edit (*xml);
        load (fresh, blockOf (*xml));

        EXPECT_EQ (fresh.getParameterValue ("volume"), volume) << what;
        // Looks at all parameters, not just the volume, in case a NaN ends up under another name.
        // The nested case, for example, puts it inside the tempo's element.
        for (const auto* parameter : fresh.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << what;
        EXPECT_EQ (fresh.getParameterValue ("tempo"), expected.parameters[5]) << what;
        EXPECT_FALSE (textOf (stateOf (fresh)).containsIgnoreCase ("nan")) << what;
    }
}

// What the processor saves, it loads again to the same state, whatever block it loaded first.
// Found from outside: parameters nested 200-250 deep were taken, and the block saved afterwards
// held the 42 parameter entries JUCE adds beside them, past the loader's own limit, so reopening
// the project lost the session and the parameters.
TEST_F (PluginState, WhatALoadedBlockSavesLoadsAgainToTheSameState)
{
    const auto text = textOf (saved).toStdString();
    const auto rootEnd = text.find ('>', text.find ("<STEPWRIGHT"));
    const auto rootTag = text.substr (0, rootEnd);
    // The IDs come from the running processor, so the nested documents below name real parameters
    // and follow along when one is added.
    const std::vector<std::string> ids = [this]
    {
        std::vector<std::string> all;
        for (const auto* parameter : source.getParameters())
            all.push_back (
                dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter)->paramID.toStdString());
        return all;
    }();

    // The first parameter is the root's direct child and the others sit inside it, with IDs
    // repeating after the list ends. At depth 250 there are 252 openings with the header and the
    // root, which is within 256; 42 further entries would make 294.
    const auto nestedParameters = [&] (int depth)
    {
        std::string opening, closing;
        for (int i = 0; i < depth; ++i)
        {
            opening +=
                "<PARAM id=\"" + ids[(size_t)i % ids.size()] + "\" value=\"" + std::to_string (i % 2) + "\">";
            closing += "</PARAM>";
        }
        return rootTag + ">" + opening + closing + "</STEPWRIGHT>";
    };
    const auto unknownElements = [&] (int count)
    {
        std::string elements;
        for (int i = 0; i < count; ++i)
            elements += "<UNKNOWN n=\"" + std::to_string (i) + "\"/>";
        return rootTag + ">" + elements + "</STEPWRIGHT>";
    };
    // Keeps the saved parameters, as the text from rootEnd on still holds them, but gives the root
    // its own solo mask and scene and no session.
    const auto rootWithoutSession = [&] (const std::string& attributes) {
        return "<?xml version=\"1.0\"?><STEPWRIGHT solo=\"5\" scene=\"3\"" + attributes +
               text.substr (rootEnd);
    };
    std::string manyAttributes;
    // With the 84 of the parameters, 2 on the root and 1 in the XML header, these 900 make 987
    // attributes, which stays under the limit of 1024.
    for (int i = 0; i < 900; ++i)
        manyAttributes += " u" + std::to_string (i) + "=\"1\"";

    const std::pair<const char*, std::string> cases[] = {
        { "parameters nested 200 deep", nestedParameters (200) },
        { "parameters nested 230 deep", nestedParameters (230) },
        { "parameters nested 250 deep", nestedParameters (250) },
        { "250 unknown elements and no parameters", unknownElements (250) },
        { "900 unknown attributes and no session", rootWithoutSession (manyAttributes) },
        { "a 900,000-character attribute and no session",
          rootWithoutSession (" u=\"" + std::string (900000, 'x') + "\"") },
        { "a root name of 255 characters",
          "<?xml version=\"1.0\"?><" + std::string (255, 'N') +
              text.substr (text.find ("<STEPWRIGHT") + 11,
                           text.rfind ("</") - text.find ("<STEPWRIGHT") - 11) +
              "</" + std::string (255, 'N') + ">" },
        { "parameters with attributes of their own",
          juce::String (text).replace ("<PARAM id=", "<PARAM extra=\"1\" id=").toStdString() },
        { "an attribute JUCE would read as base-64",
          rootTag + " base64:a=\"-1.AAAA\"" + text.substr (rootEnd) },
    };
    for (const auto& [what, document] : cases)
    {
        StepwrightProcessor first;
        const auto block = blockOfText (document);
        // Stops the test here if the document is refused, because the re-saved block would then
        // come from an untouched instance and the comparisons would prove nothing.
        ASSERT_TRUE (first.loadState (block.getData(), static_cast<int> (block.getSize()))) << what;
        const auto loaded = capture (first);
        const auto resaved = stateOf (first);

        StepwrightProcessor second;
        EXPECT_TRUE (second.loadState (resaved.getData(), static_cast<int> (resaved.getSize()))) << what;
        EXPECT_TRUE (sameRestoredState (capture (second), loaded)) << what;
        // Equal bytes mean that one load and save settles the content. Anything unknown that was
        // kept, or added again on each save, would make the second block differ from the first.
        EXPECT_TRUE (stateOf (second) == resaved) << what;
    }
}
