#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  XML that came from outside (session chunks, preset files): checked before JUCE parses it,
    and read without JUCE's case-sensitive lookups.
*/
namespace ta
{
/** Largest XML text the framework parses (bytes). */
constexpr size_t maxXmlTextBytes = 16u * 1024u * 1024u;

/** Deepest element nesting the framework parses (the root counts as 1). */
constexpr int maxXmlDepth = 64;

/** Checks that an XML text keeps to what the framework's files and chunks use before it is
    handed to JUCE's parser: elements with quoted attributes, text, comments, processing
    instructions (outside the root element) and CDATA sections, nested at most 'maxDepth' deep,
    with only the five predefined entities and numeric character references. A document type
    declaration (which could define or fetch entities), any other entity, '<' inside an
    attribute value, mismatched tags and text after the root element are refused. On refusal
    returns false and says why in 'problem'. */
bool checkXmlText (const juce::String& text, int maxDepth, juce::String& problem);

/** Parses XML text that came from outside: size and structure are checked first
    (checkXmlText), then JUCE parses it from the string, so that no external entity or
    file is ever read. Empty text nodes are dropped. Null with 'problem' set when the text is
    refused or does not parse. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, juce::String& problem);

/** The first child element whose tag equals 'name', ignoring case when asked (JUCE's own
    lookups assert on a case mismatch in debug builds). */
juce::XmlElement* findChildElement (const juce::XmlElement& parent, const juce::String& name, bool ignoreCase);

/** An attribute's text when the element has it. */
bool getAttribute (const juce::XmlElement& element, const juce::String& name, juce::String& text);
} // namespace ta
