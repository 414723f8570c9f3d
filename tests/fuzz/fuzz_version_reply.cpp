// Feeds arbitrary bytes as the version server's reply (decoded as the fetch worker decodes
// them) to the update check's decision, as the lines of a reply's head to the transfer's head
// reading, and as a redirect target and a stored server address to the address rules and to
// the form a log line shows of it. Nothing may crash; the decision must agree with a plain
// reading of the pieces; a head's status is three digits or 0; a head says where its body ends
// only when its bytes name a length or chunked, or its status has no body; an allowed address
// is always https, or http to a loopback host, holds only characters a URI may hold raw, no
// '@' in its authority, no '%' in its host and nothing but a port of 1 to 65535 (or an empty
// one) after its host, and its server keeps its scheme and host; the form a log line shows has
// no '@', query or fragment left, no authority (at its start or after any "://") with anything
// but a port of digits after its host, and read again leaves nothing more out.

#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/controls/menu/TaJuceHttpTransfer.h"
#include "ta_juce_helpers/controls/menu/TaJuceVersionCheck.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
/** True when an authority's host is followed by nothing, or by ':' and digits only. Its host is
    an IPv6 literal when the authority begins with '[' and its first ']' closes hex digits, ':'
    and '.' alone; any other host ends at its first ':' (a ']' ends nothing there). */
bool endsWithAPortOfDigits (const std::string& authority)
{
    const auto close = authority.find (']');
    const bool literal = ! authority.empty() && authority[0] == '[' && close != std::string::npos
                      && authority.find_first_not_of ("0123456789abcdefABCDEF:.", 1) == close;
    const auto afterHost = literal ? close + 1 : std::min (authority.find (':'), authority.size());
    return afterHost == authority.size()
        || (authority[afterHost] == ':' && authority.find_first_not_of ("0123456789", afterHost + 1) == std::string::npos);
}

/** True when every place a reader may take for an authority (the start of the text and after
    every "://", each up to the next '/') ends with a port of digits or none. */
bool everyAuthorityEndsWithAPortOfDigits (const std::string& text)
{
    for (size_t begin = 0;;)
    {
        if (! endsWithAPortOfDigits (text.substr (begin, text.find ('/', begin) - begin)))
            return false;
        const auto nested = text.find ("://", begin);
        if (nested == std::string::npos)
            return true;
        begin = nested + 3;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 65536)   // the worker's reply cap
        return 0;

    const auto reply = ta::textFromUntrustedBytes (data, size);
    const auto outcome = TaJuceVersionCheck::decide (reply, "Velidor", "1.0.0.5");

    const auto pieces = TaJuceVersionCheck::splitVersionList (reply);
    const int at = pieces.indexOf ("VERSION_Velidor");
    if ((at < 0) != (outcome == TaJuceVersionCheck::Outcome::errorContactingServer))
        std::abort();
    if (at >= 0)
    {
        const auto released = TaJuceVersionCheck::versionNumber (pieces[at + 1]);
        const auto expected = released > 1000000005LL ? TaJuceVersionCheck::Outcome::newerVersionAvailable
                            : released == 1000000005LL ? TaJuceVersionCheck::Outcome::haveCurrentVersion
                                                       : TaJuceVersionCheck::Outcome::havePreReleaseVersion;
        if (outcome != expected)
            std::abort();
    }

    TaJuceHttpTransfer::Head head;
    for (size_t start = 0; start < size;)
    {
        const auto* end = static_cast<const uint8_t*> (std::memchr (data + start, '\n', size - start));
        const size_t length = end != nullptr ? (size_t) (end - (data + start)) + 1 : size - start;
        head.addLine (reinterpret_cast<const char*> (data + start), length);
        start += length;
    }
    if (head.statusCode < 0 || head.statusCode > 999 || head.contentLength < -1 || (head.complete && head.statusCode == 0)
        || head.lengthSeen != (head.contentLength >= 0))
        std::abort();
    // (The bytes themselves, in lower case: the text above ends at a NUL, the head's lines do not.)
    std::string lower (reinterpret_cast<const char*> (data), size);
    for (auto& c : lower)
        c = (char) std::tolower ((unsigned char) c);
    const auto named = [&lower] (const char* word) { return lower.find (word) != std::string::npos; };
    const bool statusWithoutBody = (head.statusCode >= 100 && head.statusCode < 200) || head.statusCode == 204 || head.statusCode == 304;
    if ((head.chunked && ! named ("chunked"))
        || (head.declaresItsEnd() && ! statusWithoutBody && ! named ("content-length") && ! head.chunked))
        std::abort();

    if (TaJuceFetchWorker::isAllowedAddress (reply))
    {
        const auto scheme = TaJuceFetchWorker::schemeOf (reply);
        if (! (scheme == "https" || (scheme == "http" && TaJuceFetchWorker::isLoopbackHost (TaJuceFetchWorker::hostOf (reply)))))
            std::abort();
        if (! TaJuceFetchWorker::serverOf (reply).startsWith (scheme + "://" + TaJuceFetchWorker::hostOf (reply) + ":"))
            std::abort();
        // The authority ends at the first '/', '?' or '#': no user information, no escape in
        // the host, and after the host (its letters in any case) a port that can be one, or
        // nothing.
        auto authority = reply.fromFirstOccurrenceOf ("://", false, false);
        if (const int end = authority.indexOfAnyOf ("/?#"); end >= 0)
            authority = authority.substring (0, end);
        const auto afterHost = authority.substring (TaJuceFetchWorker::hostOf (reply).length());
        const auto port = afterHost.substring (1);
        if (authority.containsChar ('@') || TaJuceFetchWorker::hostOf (reply).containsChar ('%')
            || ! authority.startsWithIgnoreCase (TaJuceFetchWorker::hostOf (reply))
            || (afterHost.isNotEmpty() && ! (afterHost[0] == ':' && port.containsOnly ("0123456789") && port.length() <= 5
                                             && (port.isEmpty() || port.getIntValue() >= 1) && port.getIntValue() <= 65535)))
            std::abort();
        // Nothing a URI may not hold raw: no blank, control or line separator, no byte past
        // ASCII (the bytes that are sent, whatever a decoder makes of them).
        for (auto* p = reply.toRawUTF8(); *p != 0; ++p)
        {
            const auto b = (unsigned char) *p;
            if (b <= 32 || b >= 127 || std::strchr ("\"<>\\^`{|}", b) != nullptr)
                std::abort();
        }
    }
    TaJuceFetchWorker::resolveRedirect ("http://127.0.0.1:8080/a", reply);

    // The form a log line shows: no '@' (nor "%40"), query or fragment left, no user name and
    // password that lost their '@' and host ("https://jdoe:S3cret]/"), and read again, nothing
    // more goes; something left out only when it is shorter.
    juce::StringArray leftOut, again;
    const auto shown = ta::withoutSecrets (reply, leftOut);
    if (shown.containsAnyOf ("@?#") || shown.contains ("%40") || ! everyAuthorityEndsWithAPortOfDigits (shown.toStdString())
        || ta::withoutSecrets (shown, again) != shown || ! again.isEmpty()
        || leftOut.isEmpty() != (shown == reply) || shown.length() > reply.length())
        std::abort();
    if (ta::quotedAddressForLog (reply).containsChar ('@'))
        std::abort();
    return 0;
}
