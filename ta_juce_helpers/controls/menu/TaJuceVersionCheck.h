#pragma once

#include <juce_core/juce_core.h>

/** What the update check tells from the version list and the installed version: pure
    functions, no network and no state (the fetch is TaJuceFetchWorker's job). */
namespace TaJuceVersionCheck
{
/** The outcome of one check, and the page the menu shows for it. */
enum class Outcome
{
    newerVersionAvailable,      // the released version is above the installed one
    haveCurrentVersion,         // they are equal
    havePreReleaseVersion,      // the installed version is above the released one
    errorContactingServer       // no reply, a failed fetch, or no entry for this product
};

/** A version text of dot-separated numbers a.b.c.d as ((a x 1000 + b) x 1000 + c) x 1000 + d.
    The text is split at "." with '"' as quote character (a quoted stretch stays one piece with
    its quotes); missing pieces count as 0, pieces after the fourth are ignored; each piece is
    read like C's atoi (leading blanks, optional sign, digits up to the first other character),
    saturating at the int range, so a huge component can never overflow the result. */
juce::int64 versionNumber (const juce::String& text);

/** The pieces of a version list: the reply split at "," with '"' as quote character, pieces
    kept untrimmed. */
juce::StringArray splitVersionList (const juce::String& reply);

/** The outcome for a version list: the first piece equal to "VERSION_" + updateName (exact,
    case-sensitive) is followed by the released version (a key that is the last piece compares
    with 0); without such a piece, errorContactingServer. */
Outcome decide (const juce::String& reply, const juce::String& updateName, const juce::String& installedVersion);
} // namespace TaJuceVersionCheck
