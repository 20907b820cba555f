// The screen a state block's text passes before JUCE's XML parser reads it.

#include "core/StateDocument.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// A state block is a root with one element per parameter: 43 element openings, 90 attributes and
// names of at most 12 characters. These bounds are far beyond it and keep every cost of a load
// small, JUCE's own included (its parser recurses per nesting level, and it pools every name).
constexpr int maxElementOpenings = 256;
constexpr int maxAttributes = 1024;
constexpr size_t maxNameLength = 255;

// Counted over the raw text, whatever quotes or entities hide, so that the bounds hold for the
// parser's reading of the text as well as for the scanner's: every element the parser makes starts
// at a "<" that does not start a closing tag, and every attribute has its "=". JUCE's parser
// expands a declaration's entities without limit, and an instruction ("<?...?>") followed by text
// inside an element sends it round one loop for ever; a state has neither, only the XML header
// at its very start.
// (memchr, because nearly all of a state is the session's text, which holds neither character.)
int countUpTo (std::string_view text, char c, int limit, bool skipClosingTags)
{
    int count = 0;
    for (auto *at = text.data(), *end = text.data() + text.size();
         (at = static_cast<const char*> (std::memchr (at, c, static_cast<size_t> (end - at)))) != nullptr;
         ++at)
        if (!(skipClosingTags && at + 1 < end && at[1] == '/') && ++count > limit)
            break;
    return count;
}

bool isWithinCounts (std::string_view text)
{
    return text.find ("<!DOCTYPE") == std::string_view::npos &&
           text.find ("<?", 1) == std::string_view::npos &&
           countUpTo (text, '<', maxElementOpenings, true) <= maxElementOpenings &&
           countUpTo (text, '=', maxAttributes, false) <= maxAttributes;
}

bool isNameCharacter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads the document's structure in one pass, without recursion: the names of the elements still
// open are kept on a stack, so a closing tag must name the element it closes.
class Scanner
{
public:
    explicit Scanner (std::string_view textToScan)
        : text (textToScan)
    {
    }

    bool isWholeDocument()
    {
        if (startsWith ("<?") && !skipPast ("<?", "?>"))
            return false;
        return skipSpaceAndComments() && rootElement() && skipSpaceAndComments() && at == text.size();
    }

private:
    bool rootElement()
    {
        std::vector<std::string_view> open;
        do
        {
            std::string_view name;
            bool empty = false;
            if (!openingTag (name, empty))
                return false;
            if (!empty)
                open.push_back (name);
            if (!contentUpToChild (open))
                return false;
        } while (!open.empty());
        return true;
    }

    // "<" name, attributes, then ">" or "/>" (an element without content).
    bool openingTag (std::string_view& name, bool& empty)
    {
        if (!skip ('<') || (name = readName()).empty())
            return false;

        attributeNames.clear();
        for (;;)
        {
            skipSpace();
            if (skip ('>'))
                break;
            if (startsWith ("/>"))
            {
                at += 2;
                empty = true;
                break;
            }

            const auto attribute = readName();
            skipSpace();
            if (attribute.empty() || !skip ('='))
                return false;
            skipSpace();
            if (at == text.size() || (text[at] != '"' && text[at] != '\''))
                return false;
            const auto closingQuote = text.find (text[at], at + 1);
            if (closingQuote == std::string_view::npos)
                return false;
            at = closingQuote + 1;
            attributeNames.push_back (attribute);
        }

        // A name given twice is not well-formed XML, and JUCE's parser would keep both.
        std::sort (attributeNames.begin(), attributeNames.end());
        return std::adjacent_find (attributeNames.begin(), attributeNames.end()) == attributeNames.end();
    }

    // Text, comments, CDATA sections and closing tags of the innermost open element, until a child
    // element starts or every element is closed.
    bool contentUpToChild (std::vector<std::string_view>& open)
    {
        while (!open.empty())
        {
            at = text.find ('<', at);
            if (at == std::string_view::npos)
                return false;

            if (startsWith ("<!--"))
            {
                if (!skipPast ("<!--", "-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (!skipPast ("<![CDATA[", "]]>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                at += 2;
                if (readName() != open.back())
                    return false;
                skipSpace();
                if (!skip ('>'))
                    return false;
                open.pop_back();
            }
            else
                return true;
        }
        return true;
    }

    bool skipSpaceAndComments()
    {
        for (;;)
        {
            skipSpace();
            if (!startsWith ("<!--"))
                return true;
            if (!skipPast ("<!--", "-->"))
                return false;
        }
    }

    // A name of at most maxNameLength characters; empty when there is none or it is longer.
    std::string_view readName()
    {
        const auto start = at;
        while (at < text.size() && isNameCharacter (text[at]))
            ++at;
        const auto length = at - start;
        return length <= maxNameLength ? text.substr (start, length) : std::string_view();
    }

    void skipSpace()
    {
        while (at < text.size() && isSpace (text[at]))
            ++at;
    }

    bool skip (char c)
    {
        if (at == text.size() || text[at] != c)
            return false;
        ++at;
        return true;
    }

    bool startsWith (std::string_view s) const { return text.substr (at, s.size()) == s; }

    // From an opener at the cursor to just past the first closer after it.
    bool skipPast (std::string_view opener, std::string_view closer)
    {
        const auto found = text.find (closer, at + opener.size());
        if (found == std::string_view::npos)
            return false;
        at = found + closer.size();
        return true;
    }

    std::string_view text;
    size_t at = 0;
    std::vector<std::string_view> attributeNames; // of the element being read
};
} // namespace

bool isWholeStateDocument (const char* text, size_t length)
{
    const std::string_view document (text, strnlen (text, length));
    return isWithinCounts (document) && Scanner (document).isWholeDocument();
}
