/*
 * Checks XML text byte by byte before JUCE's XmlDocument parses it, then offers lookups on the
 * parsed tree. checkXmlText runs XmlTextChecker over the UTF-8 bytes. parseUntrustedXml first caps
 * the size at maxXmlTextBytes, then runs that check with maxXmlDepth, and parses only when both
 * pass. The checker keeps one cursor into the bytes and a stack of open tag names, and records the
 * first refusal with its byte offset. findChildElement and getAttribute read an already parsed
 * element.
 */
#include "ta_juce_helpers/core/TaJuceXmlText.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace ta
{
namespace
{
/** The structural check behind checkXmlText. It walks the text once, without recursion,
    and accepts a subset of XML on which JUCE's parser nests no deeper than it counts. */
class XmlTextChecker
{
public:
    // text must stay unchanged while run works. size is its byte count without the terminating
    // zero.
    XmlTextChecker (const char* text, size_t size, int maxDepthToAccept)
        : s (text), n (size), maxDepth (maxDepthToAccept) {}

    // i is never reset, so run is meant to be called once per checker. On false, problem holds the
    // reason.
    bool run()
    {
        if (! skipMisc (true))
            return false;

        // skipMisc has already passed leading whitespace, comments and processing instructions, so
        // an empty text, or one holding only those, fails here.
        if (atEnd() || s[i] != '<')
            return fail ("there is no root element");

        // Names of the open elements, innermost last. The views point into s, and the size is the
        // current depth.
        std::vector<std::string_view> open;

        // Each turn reads one start tag and then the content after it up to the next start tag.
        // Nesting is kept in open rather than in recursion.
        for (;;)
        {
            // s[i] is the '<' of a start tag
            ++i;
            std::string_view name;
            // A '<' followed by a space or a '/' has no name. "< a>" is refused here, and so is a
            // closing tag before any root.
            if (! readName (name))
                return fail ("a tag name is missing");

            bool selfClosing = false;

            for (;;)
            {
                skipSpace();

                if (atEnd())
                    return fail ("the text ends inside the tag <" + str (name) + ">");

                // "/>" is tested before '>' and before attributes, so the '/' of a self-closing
                // tag never reaches readName.
                if (startsWith ("/>"))
                {
                    i += 2;
                    selfClosing = true;
                    break;
                }

                if (s[i] == '>')
                {
                    ++i;
                    break;
                }

                std::string_view attribute;
                if (! readName (attribute))
                    return fail ("the tag <" + str (name) + "> holds something that is not an attribute");

                skipSpace();
                if (atEnd() || s[i] != '=')
                    return fail ("the attribute " + str (attribute) + " has no value");
                ++i;
                skipSpace();

                if (atEnd() || (s[i] != '"' && s[i] != '\''))
                    return fail ("the value of the attribute " + str (attribute) + " is not quoted");

                // Either quote may open the value, and only the same quote closes it, so the other
                // quote may appear inside.
                const char quote = s[i++];

                for (;;)
                {
                    if (atEnd())
                        return fail ("the value of the attribute " + str (attribute) + " is not closed");

                    if (s[i] == quote)
                    {
                        ++i;
                        break;
                    }

                    if (s[i] == '<')
                        return fail ("the value of the attribute " + str (attribute) + " holds a '<'");

                    if (s[i] == '&')
                    {
                        // readReference either moves past the whole reference or sets problem
                        // itself, so its false is passed on unchanged.
                        if (! readReference())
                            return false;
                    }
                    else
                    {
                        ++i;
                    }
                }
            }

            // A self-closing root such as <a/> ends the element loop at once. A self-closing child
            // adds nothing to open, and its parent's content is read next.
            if (selfClosing)
            {
                if (open.empty())
                    break;
            }
            else
            {
                open.push_back (name);

                // Checked after the push: with maxDepth 64, the 65th nested start tag fails, since
                // the root counts as 1.
                if ((int) open.size() > maxDepth)
                    return fail ("elements are nested more than " + juce::String (maxDepth) + " deep");
            }

            // Content of the innermost open element, up to the next start tag or the root's end.
            bool startTag = false;

            // The loop stops at a start tag, which the outer loop then reads, or when the root's
            // closing tag empties open.
            while (! open.empty() && ! startTag)
            {
                if (atEnd())
                    return fail ("the text ends before the element <" + str (open.back()) + "> is closed");

                const char c = s[i];

                if (c == '<')
                {
                    // "</" is tested first, and "<!--" and "<![CDATA[" before "<!", because "<!"
                    // also matches comments and CDATA sections.
                    if (startsWith ("</"))
                    {
                        i += 2;
                        std::string_view closing;
                        // Names compare byte for byte, so <a></A> is refused.
                        if (! readName (closing) || closing != open.back())
                            return fail ("the element <" + str (open.back()) + "> is closed by another tag");
                        // Whitespace is allowed before the '>' of a closing tag, as in </a >.
                        skipSpace();
                        if (atEnd() || s[i] != '>')
                            return fail ("the closing tag of <" + str (open.back()) + "> is not finished");
                        ++i;
                        open.pop_back();
                    }
                    else if (startsWith ("<!--"))
                    {
                        if (! skipPast (4, "-->", "a comment is not closed"))
                            return false;
                    }
                    else if (startsWith ("<![CDATA["))
                    {
                        if (! skipPast (9, "]]>", "a CDATA section is not closed"))
                            return false;
                    }
                    else if (startsWith ("<?"))
                    {
                        // JUCE's parser loops for ever on one that text follows.
                        return fail ("processing instructions are not accepted inside elements");
                    }
                    else if (startsWith ("<!"))
                    {
                        return fail ("declarations are not accepted inside elements");
                    }
                    else
                    {
                        // i stays on the '<'. The outer loop steps over it and reads the name
                        // there.
                        startTag = true;
                    }
                }
                else if (c == '&')
                {
                    if (! readReference())
                        return false;
                }
                else
                {
                    // Any other byte is text, a lone '>' included.
                    ++i;
                }
            }

            // The root's closing tag has emptied the stack, so only misc may follow.
            if (open.empty())
                break;
        }

        // With beforeRoot false, a declaration after the root gets its own message.
        if (! skipMisc (false))
            return false;

        if (! atEnd())
            return fail ("there is text after the root element");

        return true;
    }

    juce::String problem;

private:
    // The range '\t' to '\r' covers the control characters 9 to 13: tab, line feed, vertical tab,
    // form feed and carriage return.
    static bool isSpace (char c) noexcept     { return c == ' ' || (c >= '\t' && c <= '\r'); }

    static bool isNameChar (char ch) noexcept
    {
        // Every byte of 0x80 or above passes, so UTF-8 names pass without being decoded. A name
        // may also start with a digit, '-' or '.' here.
        const auto c = (unsigned char) ch;
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == ':' || c == '-' || c == '.' || c >= 0x80;
    }

    static juce::String str (std::string_view v)
    {
        // Names are cut to their first 64 bytes so that a long name keeps the message short.
        return juce::String::fromUTF8 (v.data(), (int) juce::jmin (v.size(), (size_t) 64));
    }

    bool atEnd() const noexcept               { return i >= n; }

    bool startsWith (const char* literal) const noexcept
    {
        const size_t len = std::strlen (literal);
        // The remaining length is compared first, so memcmp reads only within the n bytes.
        return n - i >= len && std::memcmp (s + i, literal, len) == 0;
    }

    bool fail (const juce::String& why)
    {
        // Each failure returns false straight up the chain, so problem holds the first one found.
        // An example message is "a comment is not closed (byte 57)".
        problem = why + " (byte " + juce::String ((juce::int64) juce::jmin (i, n)) + ")";
        return false;
    }

    void skipSpace() noexcept
    {
        while (i < n && isSpace (s[i]))
            ++i;
    }

    bool readName (std::string_view& name) noexcept
    {
        const size_t start = i;
        while (i < n && isNameChar (s[i]))
            ++i;
        name = std::string_view (s + start, i - start);
        return i > start;
    }

    bool skipPast (size_t prefixLength, const char* terminator, const char* whyNotClosed)
    {
        i += prefixLength;
        // The search starts after the prefix. "<!-->" is therefore refused, since its own "-->"
        // overlaps the "<!--".
        const std::string_view rest (s + i, n - i);
        const auto found = rest.find (terminator);

        if (found == std::string_view::npos)
        {
            // i moves to the end, so the offset in the message is the text's length.
            i = n;
            return fail (whyNotClosed);
        }

        // i lands just past the terminator. For "<?a?>" with prefix 2, rest is "a?>", found is 1,
        // and i ends at 2 + 1 + 2 = 5.
        i += found + std::strlen (terminator);
        return true;
    }

    /** Whitespace, comments and processing instructions (the XML declaration among them). */
    bool skipMisc (bool beforeRoot)
    {
        for (;;)
        {
            skipSpace();

            if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->", "a comment is not closed"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast (2, "?>", "a processing instruction is not closed"))
                    return false;
            }
            else if (startsWith ("<!"))
            {
                // Any "<!" that is not a comment, such as "<!DOCTYPE", is refused before and after
                // the root.
                return fail (beforeRoot ? "document type declarations are not accepted"
                                        : "declarations are not accepted after the root element");
            }
            else
            {
                // Any other byte, the root's '<' among them, is left for the caller.
                return true;
            }
        }
    }

    /** s[i] is '&': the five predefined entities (any letter case, as JUCE reads them) and
        character references of a valid, non-zero code point. */
    bool readReference()
    {
        // Each name carries its ';', so "&amp" without one does not match.
        static const char* const predefined[] = { "amp;", "quot;", "apos;", "lt;", "gt;" };
        ++i;

        for (auto* p : predefined)
        {
            const size_t len = std::strlen (p);
            bool matches = (n - i >= len);
            for (size_t k = 0; matches && k < len; ++k)
                matches = (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) s[i + k]) == (juce::juce_wchar) p[k]);

            if (matches)
            {
                i += len;
                return true;
            }
        }

        // After the five names, only a numeric reference "&#" is left.
        if (atEnd() || s[i] != '#')
            return fail ("an entity other than &amp; &quot; &apos; &lt; &gt; is used");

        ++i;
        // Only 'x' or 'X' right after '#' selects hex: "&#x41;" reads the digits 4 and 1.
        const bool hex = (! atEnd() && (s[i] == 'x' || s[i] == 'X'));
        if (hex)
            ++i;

        juce::uint32 cp = 0;
        int digits = 0;

        while (! atEnd() && s[i] != ';')
        {
            const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) s[i])
                              : ((s[i] >= '0' && s[i] <= '9') ? s[i] - '0' : -1);

            // At most 8 hex or 12 decimal digits, leading zeros included, so a decimal reference
            // of 13 digits is refused.
            if (d < 0 || ++digits > (hex ? 8 : 12))
                return fail ("a character reference is malformed");

            // Clamping at 0x110000 keeps cp from overflowing: 0x110000 * 16 still fits in 32 bits,
            // and any clamped value fails the range test below.
            cp = juce::jmin ((juce::uint32) 0x110000, cp * (hex ? 16u : 10u) + (juce::uint32) d);
            ++i;
        }

        // "&#;" has no digits, and "&#12" with no ';' reaches the end; both are refused.
        if (atEnd() || digits == 0)
            return fail ("a character reference is malformed");

        ++i;   // ';'

        // Zero, values above 0x10ffff and the surrogates 0xd800 to 0xdfff are refused; "&#65;"
        // gives 65 and passes.
        if (cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return fail ("a character reference names no valid character");

        return true;
    }

    // s is borrowed from the caller. i is the single cursor that every reader advances, and it
    // never exceeds n.
    const char* s;
    size_t n;
    size_t i = 0;
    int maxDepth;
};
} // namespace

bool checkXmlText (const juce::String& text, int maxDepth, juce::String& problem)
{
    // The bytes belong to text, which outlives the checker in this function.
    const char* utf8 = text.toRawUTF8();
    XmlTextChecker checker (utf8, std::strlen (utf8), maxDepth);

    if (checker.run())
        return true;

    // problem is written only on refusal, so on success the caller's value is left as it was.
    problem = checker.problem;
    return false;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, juce::String& problem)
{
    // Measured in UTF-8 bytes, the same bytes the checker walks.
    const auto bytes = text.getNumBytesAsUTF8();

    if (bytes > maxXmlTextBytes)
    {
        problem = "the text is " + juce::String ((juce::int64) bytes) + " bytes long, more than the "
                + juce::String ((juce::int64) maxXmlTextBytes) + " accepted";
        return nullptr;
    }

    // checkXmlText has already set problem when it returns false.
    if (! checkXmlText (text, maxXmlDepth, problem))
        return nullptr;

    // Parsed from the string: JUCE's document then has no input source, so no external
    // entity or DTD is ever fetched.
    juce::XmlDocument document (text);
    document.setEmptyTextElementsIgnored (true);
    // The check does not cover all the parser demands, so a null result is still possible here.
    auto element = document.getDocumentElement();

    if (element == nullptr)
    {
        problem = "it is not well-formed XML";
        // JUCE's own error, when there is one, is appended in parentheses after the fixed message.
        if (document.getLastParseError().isNotEmpty())
            problem << " (" << document.getLastParseError() << ")";
    }

    return element;
}

juce::XmlElement* findChildElement (const juce::XmlElement& parent, const juce::String& name, bool ignoreCase)
{
    for (auto* child : parent.getChildIterator())
    {
        // Text elements are skipped, so only element children are compared.
        if (child->isTextElement())
            continue;

        const auto& tag = child->getTagName();
        // The first match wins, and later children with the same name are never returned.
        if (ignoreCase ? tag.equalsIgnoreCase (name) : tag == name)
            return child;
    }

    return nullptr;
}

bool getAttribute (const juce::XmlElement& element, const juce::String& name, juce::String& text)
{
    // A present but empty attribute gives true with empty text. A missing one gives false and
    // leaves text as it was.
    if (! element.hasAttribute (name))
        return false;

    text = element.getStringAttribute (name);
    return true;
}
} // namespace ta
