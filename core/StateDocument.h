#pragma once

#include <cstddef>

// Whether the text of a state block (length bytes, or up to its first zero byte) is one whole XML
// document of a size that any state block stays far inside: an optional header at its very start,
// one root element with every tag closed in order, every quote, comment and CDATA section
// closed, nothing after the root but white space and comments; no document type declaration or
// later processing instruction; no element that names an attribute twice; at most 256 element
// openings, 1024 attributes and names of 255 characters. One pass over the text, before the XML
// parser sees it: the parser accepts a document cut short and recurses once per nesting level.
bool isWholeStateDocument (const char* text, size_t length);
