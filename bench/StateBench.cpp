// Time of one state load plus one save through the processor: for a real saved block, and for the
// largest block the loader accepts (1 MiB, 256 element openings, 1024 attributes, names of 255
// characters). And the time to refuse blocks past the bounds, such as a root carrying 200,000
// attributes. Each figure is the median of several runs, the spread beside it.

#include "core/StepwrightProcessor.h"
#include "support/StateBlockText.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace
{
constexpr int numRuns = 9;

// Strips the block's framing, 8 bytes ahead of the text and 1 behind it, so a 109-byte block
// yields 100 characters. The size is unsigned, so the block must hold at least 9 bytes.
std::string textOf (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()) + 8, block.getSize() - 9 };
}

// A real block's text with elements and attributes added up to every bound, then one attribute
// value padded so that the block is exactly as large as the loader takes.
std::string largestAcceptedText (const std::string& real)
{
    // The text is cut just after the root's name (11 characters with its bracket), at the end of
    // its opening tag and at its closing tag, so the root must have a closing tag of its own.
    const auto rootNameEnd = real.find ("<STEPWRIGHT") + 11;
    const auto rootEnd = real.find ('>', rootNameEnd);
    const auto closing = real.rfind ("</STEPWRIGHT>");
    // Counts a character, except that a '<' followed by '/' is left out: closing tags are not
    // openings. The '<' of the XML declaration does count.
    const auto count = [] (const std::string& text, char c)
    {
        int n = 0;
        for (size_t i = 0; i < text.size(); ++i)
            n += text[i] == c && (c != '<' || i + 1 == text.size() || text[i + 1] != '/') ? 1 : 0;
        return n;
    };

    std::string extraElements;
    // Starting at the real block's own count brings the total to 256: with 40 openings already
    // there, 216 elements are added, each with one attribute.
    for (int i = count (real, '<'); i < 256; ++i)
        extraElements += "<" + std::string (255, 'E') + " n=\"" + std::to_string (i) + "\"/>";
    std::string extraAttributes;
    // Stops one short of 1024 to leave room for pad. With 100 attributes in the real text and 216
    // in the added elements, i runs from 316 to 1022, which adds 707; pad is the 1024th.
    for (int i = count (real, '=') + count (extraElements, '='); i < 1024 - 1; ++i)
        extraAttributes += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";

    const std::string name (255, 'N');
    auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + name +
                real.substr (rootNameEnd, rootEnd - rootNameEnd) + extraAttributes + " pad=\"\"" +
                real.substr (rootEnd, closing - rootEnd) + extraElements + "</" + name + ">";
    // The 9 framing bytes count towards the limit too. The text must still be below it here, or
    // the unsigned subtraction would wrap.
    const auto padding = static_cast<size_t> (StepwrightProcessor::maxStateBytes) - 9 - text.size();
    // The offset of 6 passes the space, the name, the equals sign and the opening quote, so the
    // filler lands inside the value.
    text.insert (text.find (" pad=\"\"") + 6, padding, 'p');
    return text;
}

std::string manyAttributesText (int attributes)
{
    std::string text = "<?xml version=\"1.0\"?><STEPWRIGHT";
    for (int i = 0; i < attributes; ++i)
        text += " a" + std::to_string (i) + "=\"1\"";
    return text + "/>";
}

struct Figures
{
    double median, lowest, highest; // microseconds
};

// Each run times a whole batch of calls and divides by its size, so the clock's own cost is spread
// over the batch. The lowest and highest figures are therefore batch averages, not single calls.
template <typename Work>
Figures microseconds (int repeats, Work&& work)
{
    std::array<double, numRuns> times{};
    for (auto& time : times)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; ++i)
            work();
        time = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count() /
               repeats;
    }
    std::sort (times.begin(), times.end());
    return { times[numRuns / 2], times.front(), times.back() };
}

void print (const char* what, size_t bytes, const Figures& f)
{
    std::printf ("%-52s %8zu bytes %10.1f us  (%.1f .. %.1f)\n", what, bytes, f.median, f.lowest, f.highest);
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juceSession;
    StepwrightProcessor processor;
    juce::MemoryBlock real;
    processor.getStateInformation (real);

    const auto largest = blockOfText (largestAcceptedText (textOf (real)));
    // Checked before any timing: a refused block would otherwise be measured as a very fast load.
    if (!processor.loadState (largest.getData(), static_cast<int> (largest.getSize())))
    {
        std::fprintf (stderr, "the loader refused the block meant to be its largest\n");
        return 1;
    }

    std::printf ("load + save through StepwrightProcessor (median of %d runs)\n", numRuns);
    // The pairs hold references, so no block is copied; both blocks outlive the loop.
    for (const auto& [what, block] :
         { std::pair<const char*, const juce::MemoryBlock&> ("a real saved block", real),
           std::pair<const char*, const juce::MemoryBlock&> ("the largest accepted block", largest) })
    {
        juce::MemoryBlock saved;
        print (what, block.getSize(),
               microseconds (50,
                             [&]
                             {
                                 processor.loadState (block.getData(), static_cast<int> (block.getSize()));
                                 processor.getStateInformation (saved);
                             }));
    }

    std::printf ("refused before parsing\n");
    const auto manyAttributes = blockOfText (manyAttributesText (200000));
    const auto oneTooMany = blockOfText (manyAttributesText (1025));
    for (const auto& [what, block] :
         { std::pair<const char*, const juce::MemoryBlock&> ("a root with 200,000 attributes",
                                                             manyAttributes),
           std::pair<const char*, const juce::MemoryBlock&> ("a root with 1025 attributes", oneTooMany) })
    {
        bool anyTaken = false;
        print (what, block.getSize(),
               microseconds (50,
                             [&] {
                                 // The |= operator does not short-circuit, so the load runs on
                                 // every repeat even after one was accepted.
                                 anyTaken |= processor.loadState (block.getData(),
                                                                  static_cast<int> (block.getSize()));
                             }));
        if (anyTaken)
        {
            std::fprintf (stderr, "the loader took a block past its bounds\n");
            return 1;
        }
    }
    return 0;
}
