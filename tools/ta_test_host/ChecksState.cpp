// Host checks of saved state: the host parameters by ID, a whole session byte for byte, malformed chunks.
#include "CheckHelpers.h"

#include "AudioStream.h"
#include "ExpectedParameters.h"
#include "PluginState.h"
#include "Vst2Direct.h"

#include <atomic>
#include <cstdlib>
#include <cmath>
#include <iostream>
#include <limits>

namespace tahost
{

namespace
{

//==============================================================================
// state: what the host saves for a session carries the host parameters by ID,
// at their defaults on a new instance and within 0..1 after any host value.

} // namespace

// Reads the saved settings of a new instance and checks every expected parameter, by its ID,
// against its default. It then sends each clamp step's value to two host parameters and checks the
// saved value against the step's expected value.
void checkState (CheckContext& ctx)
{
    auto instance = ctx.createInstance();

    if (instance == nullptr)
        return;

    // Lets pending messages run before the first read of the saved state.
    pumpMessages (100);

    auto settings = readFrameworkSettings (ctx, *instance);

    // A null result ends the check with no further message from this function.
    if (settings == nullptr)
        return;

    // Each entry is looked up by its ID, so a missing or misnamed ID shows up as a read error
    // rather than as a value mismatch.
    for (auto& e : expectedParameters)
    {
        double saved = 0;
        juce::String error;

        if (! readCurrentProgramValue (*settings, e.id, saved, error))
            ctx.fail (error);
        else if (! nearlyEqual (saved, e.defaultValue))
            ctx.fail (juce::String (e.id) + " saved as " + valueText (saved) + " on a new instance, expected the default "
                      + valueText (e.defaultValue));
    }

    // The defaults above need only the saved state. The steps below need parameters the host can
    // set, so without them the check ends after the defaults.
    if (! hasHostParameters (ctx, *instance))
        return;

    prepare (*instance, defaultBlockSize);

    // The same clamp steps run on one delay amount and one polarity parameter.
    for (int index : { delayAmountLIndex, polarityLIndex })
    {
        auto& p = *instance->getParameters()[index];
        // expectedParameters is indexed with the host's parameter index, so both lists must keep
        // the same order.
        const auto& e = expectedParameters[index];

        // Each step pairs the value the host sends with the value the saved state must hold.
        for (auto& step : getClampSteps())
        {
            p.setValue (step.sent);
            deliverChanges (*instance);

            const auto what = paramLabel (index, p) + " set to " + valueText (step.sent);
            // The state is read again after every step, because the settings read earlier still
            // show the old value.
            settings = readFrameworkSettings (ctx, *instance);

            // A failed read ends the whole check, not just this step.
            if (settings == nullptr)
                return;

            double saved = 0;
            juce::String error;

            if (! readCurrentProgramValue (*settings, e.id, saved, error))
                ctx.fail (what + ": " + error);
            else if (! nearlyEqual (saved, step.expected))
                ctx.fail (what + ": saved as " + valueText (saved) + ", expected " + valueText (step.expected));
        }

        // Putting the default back keeps this parameter's last step from showing up in the next
        // parameter's saved state.
        p.setValue (e.defaultValue);
        deliverChanges (*instance);
    }

    instance->releaseResources();
}

namespace
{

//==============================================================================
// session: a session saved by one instance after changing host values and the
// program through the host, and program name, track, group, reference and group
// names through a loaded chunk, comes back in a fresh instance byte for byte.
// chunks: malformed chunks loaded through the host do no harm.

/** Where two chunks first differ, for a failure message. */
juce::String describeDifference (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
{
    // Both chunks are scanned up to the shorter size. If one is a prefix of the other, at stops at
    // that size; for example, sizes 100 and 120 with the first 100 bytes equal give at = 100.
    const auto minSize = juce::jmin (expected.getSize(), actual.getSize());
    size_t at = 0;

    while (at < minSize && expected[at] == actual[at])
        ++at;

    auto excerpt = [at] (const juce::MemoryBlock& m)
    {
        // The excerpt runs from 40 bytes before the difference to 60 after it, clamped at 0 and at
        // the chunk's end; at = 25 in a 500-byte chunk gives bytes 0 to 85.
        const auto from = at > 40 ? at - 40 : (size_t) 0;
        const auto to = juce::jmin (m.getSize(), at + 60);
        // "\r\n" is shown escaped so that the failure message stays on one line.
        return juce::String::fromUTF8 (static_cast<const char*> (m.getData()) + from, (int) (to - from)).replace ("\r\n", "\\r\\n");
    };

    return "sizes " + juce::String ((int) expected.getSize()) + " and " + juce::String ((int) actual.getSize())
         + ", first difference at byte " + juce::String ((int) at) + ": expected ..." + excerpt (expected)
         + "... got ..." + excerpt (actual) + "...";
}

// Parses the chunk's settings and compares one value of the current program. It reports a parse
// error, a read error or a mismatch through ctx and then returns false.
bool checkSavedProgramValue (CheckContext& ctx, const juce::MemoryBlock& chunk, const juce::String& id,
                             double expected, const juce::String& what)
{
    juce::String error;
    auto settings = parseFrameworkSettings (chunk, error);
    double value = 0;

    // error holds the parser's message when parsing failed, or the reader's message when the ID
    // could not be read.
    if (settings == nullptr || ! readCurrentProgramValue (*settings, id, value, error))
    {
        ctx.fail (what + ": " + error);
        return false;
    }

    if (! nearlyEqual (value, expected))
    {
        ctx.fail (what + ": " + id + " saved as " + valueText (value) + ", expected " + valueText (expected));
        return false;
    }

    return true;
}

} // namespace

// Instance a picks program 7 and sets values through the host, then loads an edited chunk that
// adds a program name and a product block. It saves both the host state and its chunk. Instance b
// gets only the host state and must save that same chunk byte for byte.
void checkSession (CheckContext& ctx)
{
    const auto kind = ctx.host.getKind();
    const float delayR = 1.0f / 3.0f;
    // savedHostState is what the host keeps for the session. savedChunk is the plug-in chunk taken
    // just after it and is the reference the fresh instance must reproduce.
    juce::MemoryBlock savedHostState, savedChunk;
    juce::String error;

    {
        // Instance a lives only in this block and is destroyed before b is created.
        auto a = ctx.createInstance();

        if (a == nullptr || ! hasHostParameters (ctx, *a))
            return;

        prepare (*a, defaultBlockSize);

        // Through the host: the program, then values in it.
        changeProgram (ctx, *a, 7);

        // The program is changed before these values are set, so the values land in program 7.
        auto& params = a->getParameters();
        params[delayAmountLIndex]->setValue (0.125f);
        params[delayAmountRIndex]->setValue (delayR);
        params[bypassLIndex]->setValue (1.0f);
        params[polarityRIndex]->setValue (1.0f);
        deliverChanges (*a);

        juce::MemoryBlock original;

        if (! getPluginChunk (*a, kind, original, error))
        {
            ctx.fail ("saved state: " + error);
            return;
        }

        // CURRENTPRESET is compared as text, so only exactly "7" passes.
        auto settings = juce::parseXML (chunkSettingsText (original));

        if (settings == nullptr || settings->getStringAttribute ("CURRENTPRESET") != "7")
        {
            ctx.fail ("program 7 chosen through the host is not the saved current program");
            return;
        }

        // What no host parameter reaches: a program name and the product block (track,
        // group, reference, group names), as in a session saved elsewhere.
        if (auto* program = settings->getChildByName ("PRESET7"))
            program->setAttribute ("PRESETNAME", "Chorus & <Bridge>");

        // The names come out as "Group A" to "Group P" for g = 0 to 15, except index 3, which
        // becomes "Drums"; for example, g = 2 gives 'A' + 2, which is "Group C".
        juce::String product = "<StateInfo Version=\"2\" TrackName=\"Kick In\" GroupID=\"3\" GroupReference=\"2\" StoredGroupNames=\"1\"";
        for (int g = 0; g < 16; ++g)
            product << " GroupNames" << g << "=\"" << (g == 3 ? juce::String ("Drums") : "Group " + juce::String::charToString ('A' + g)) << "\"";
        product << "/>";

        // The edited settings are written on one line without an XML header, then wrapped with the
        // product block.
        const auto edited = makePluginChunk (settings->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), product);

        if (! setPluginChunk (*a, kind, edited, error))
        {
            ctx.fail ("loading a chunk: " + error);
            return;
        }

        deliverChanges (*a);
        // The host state is taken after the loaded chunk's changes are delivered, so it should
        // carry the program name and the product block.
        a->getStateInformation (savedHostState);

        if (! getPluginChunk (*a, kind, savedChunk, error))
        {
            ctx.fail ("saved state after loading a chunk: " + error);
            return;
        }

        const std::pair<const char*, const char*> productExpected[] =
        {
            { "TrackName", "Kick In" }, { "GroupID", "3" }, { "GroupReference", "2" }, { "StoredGroupNames", "1" }, { "GroupNames3", "Drums" }
        };

        for (auto& e : productExpected)
            if (productAttribute (savedChunk, e.first) != e.second)
                ctx.fail ("after loading a chunk the instance saves " + juce::String (e.first) + "=\""
                          + productAttribute (savedChunk, e.first) + "\", expected \"" + e.second + "\"");

        // If these settings do not parse, no failure is reported here; the value checks below
        // report the parse error.
        if (auto saved = juce::parseXML (chunkSettingsText (savedChunk)))
        {
            auto* program = saved->getChildByName ("PRESET7");
            if (program == nullptr || program->getStringAttribute ("PRESETNAME") != "Chorus & <Bridge>")
                ctx.fail ("the program name loaded with a chunk is not saved again");
        }

        // Both values are read from the current program, which the saved chunk must give as 7.
        checkSavedProgramValue (ctx, savedChunk, "DelayAmountR", delayR, "saved session");
        checkSavedProgramValue (ctx, savedChunk, "BypassL", 1.0, "saved session");

        // The group names are shared by the process: put them back to the defaults, so that
        // only the session can bring "Drums" back.
        setPluginChunk (*a, kind, original, error);
        // The result of the reset load is not checked here; the GroupNames3 read below shows
        // whether it took.
        deliverChanges (*a);
        juce::MemoryBlock reset;
        getPluginChunk (*a, kind, reset, error);

        // "Group D" follows the generated name pattern for index 3 ('A' + 3).
        if (productAttribute (reset, "GroupNames3") != "Group D")
            ctx.fail ("the group names could not be put back before the fresh instance: GroupNames3=\""
                      + productAttribute (reset, "GroupNames3") + "\"");

        a->releaseResources();
    }

    // Lets messages left over from instance a run before b is created.
    pumpMessages (50);

    // A fresh instance gets the host's saved state, as a DAW reopening the session.
    auto b = ctx.createInstance();

    if (b == nullptr)
        return;

    prepare (*b, defaultBlockSize);
    // b is given only the host state, never savedChunk directly.
    b->setStateInformation (savedHostState.getData(), (int) savedHostState.getSize());
    deliverChanges (*b);

    juce::MemoryBlock restored;

    if (! getPluginChunk (*b, kind, restored, error))
    {
        ctx.fail ("fresh instance: " + error);
        return;
    }

    // b's chunk is compared with a's chunk, not with the host state it was given.
    if (restored != savedChunk)
        ctx.fail ("the fresh instance saves another state than the one restored: " + describeDifference (savedChunk, restored));

    const auto& params = b->getParameters();

    // BypassL is not read here; it was checked only in the saved chunk.
    if (! nearlyEqual (params[delayAmountRIndex]->getValue(), delayR) || ! nearlyEqual (params[polarityRIndex]->getValue(), 1.0)
        || ! nearlyEqual (params[delayAmountLIndex]->getValue(), 0.125))
        ctx.fail ("the host reads the fresh instance's values as " + valueText (params[delayAmountLIndex]->getValue()) + ", "
                  + valueText (params[delayAmountRIndex]->getValue()) + ", " + valueText (params[polarityRIndex]->getValue())
                  + "; expected 0.125, 1/3 and 1");

    if (b->getCurrentProgram() != 7)
        ctx.fail ("the host reads the fresh instance's program as " + juce::String (b->getCurrentProgram()) + ", expected 7");

    ctx.note ("restored " + juce::String ((int) restored.getSize()) + " bytes: program " + juce::String (b->getCurrentProgram())
              + ", track \"" + productAttribute (restored, "TrackName") + "\", group " + productAttribute (restored, "GroupID")
              + ", reference " + productAttribute (restored, "GroupReference") + ", group 3 \"" + productAttribute (restored, "GroupNames3") + "\"");

    b->releaseResources();
}


// Loads sixteen malformed chunks in turn into one instance. After each one it checks that the
// audio stays finite, that host values and saved values stay within 0..1, and that the instance
// still saves readable state. It restores the good chunk before the next case.
void checkMalformedChunks (CheckContext& ctx)
{
    const auto kind = ctx.host.getKind();
    auto instance = ctx.createInstance();

    if (instance == nullptr || ! hasHostParameters (ctx, *instance))
        return;

    prepare (*instance, defaultBlockSize);
    // Setting 0.25 puts the text DelayAmountL="0.25" into the saved settings, which the nan case
    // below replaces.
    instance->getParameters()[delayAmountLIndex]->setValue (0.25f);
    deliverChanges (*instance);

    juce::MemoryBlock good;
    juce::String error;

    if (! getPluginChunk (*instance, kind, good, error))
    {
        ctx.fail ("saved state: " + error);
        return;
    }

    const auto settings = chunkSettingsText (good);
    const auto product = chunkProductText (good);
    // 100000 opening tags that are never closed.
    juce::String deep = "<MYPLUGINSETTINGS>";
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    auto truncated = good;
    // Shortens the chunk by the product text's byte length plus one; for example, a 900-byte chunk
    // with a 200-byte product text becomes 699 bytes.
    truncated.setSize (good.getSize() - product.getNumBytesAsUTF8() - 1);

    // The fixed seed gives the same noise bytes on every run.
    juce::Random random (42);
    juce::MemoryBlock noise ((size_t) 2000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    // The cases built with replace depend on the exact attribute text in the saved settings. If a
    // pattern is not found, replace leaves the text unchanged and the case loads the good
    // settings.
    const std::pair<const char*, juce::MemoryBlock> cases[] =
    {
        { "magic only",                { "VC2!", 4 } },
        { "magic and half a length",   { "VC2!\x10\x00", 6 } },
        { "length past the end",       makePluginChunk (settings, {}, (juce::int64) settings.getNumBytesAsUTF8() + 1) },
        { "length 2^32 - 1",           makePluginChunk (settings, product, 0xffffffffLL) },
        { "length 2^32 - 9",           makePluginChunk (settings, product, 0xfffffff7LL) },
        { "settings cut short",        truncated },
        { "text cut in half",          makePluginChunk (settings.substring (0, settings.length() / 2), product) },
        { "external entity",           makePluginChunk ("<!DOCTYPE MYPLUGINSETTINGS [<!ENTITY e SYSTEM \"/etc/passwd\">]><MYPLUGINSETTINGS CURRENTPRESET=\"0\"><PRESET0 PRESETNAME=\"&e;\"/></MYPLUGINSETTINGS>", product) },
        { "100000 nested elements",    makePluginChunk (deep, product) },
        { "values nan, inf, 1e999",    makePluginChunk (settings.replace ("DelayAmountL=\"0.25\"", "DelayAmountL=\"nan\"").replace ("DelayAmountR=\"0\"", "DelayAmountR=\"inf\"")
                                                                .replace ("PolarityL=\"0\"", "PolarityL=\"1e999\"").replace ("Bypass=\"0\"", "Bypass=\"-7\""), product) },
        { "current program 99",        makePluginChunk (settings.replace ("CURRENTPRESET=\"0\"", "CURRENTPRESET=\"99\""), product) },
        { "oversized LOADEDFROMPREV",  makePluginChunk (settings.replace ("CURRENTPRESET=\"0\"", "CURRENTPRESET=\"0\" LOADEDFROMPREV=\"4000000000.AAAA\""), product) },
        { "preset folder ..",          makePluginChunk (settings.replace ("FOLDERNAME=\"\" FILENAME=\"\"", "FOLDERNAME=\"..\" FILENAME=\"../../x\""), product) },
        { "product block noise",       [&] { auto c = makePluginChunk (settings, {}); c.append (noise.getData(), noise.getSize()); return c; }() },
        { "group 999",                 makePluginChunk (settings, "<StateInfo Version=\"2\" GroupID=\"999\" GroupReference=\"7\"/>") },
        { "noise only",                noise },
    };

    for (auto& c : cases)
    {
        const juce::String what = juce::String ("chunk \"") + c.first + "\"";

        // The load call itself must succeed for every case; any harm is looked for afterwards.
        if (! setPluginChunk (*instance, kind, c.second, error))
        {
            ctx.fail (what + ": " + error);
            continue;
        }

        deliverChanges (*instance);

        // A new stream is made for each case and run for four blocks.
        AudioStream stream (*instance, 11);
        for (int b = 0; b < 4; ++b)
            stream.process (defaultBlockSize);

        if (! stream.isOutputFinite())
            ctx.fail (what + ": non-finite audio afterwards");

        for (int i = 0; i < numExpectedParameters; ++i)
        {
            const float v = instance->getParameters()[i]->getValue();
            // A NaN value fails isfinite, so it is reported even though it fails neither range
            // comparison.
            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                ctx.fail (what + ": the host reads parameter " + juce::String (i) + " as " + valueText (v));
        }

        juce::MemoryBlock after;
        // If getPluginChunk fails, parsing is skipped and savedSettings stays null, with error
        // from the failed call.
        auto savedSettings = getPluginChunk (*instance, kind, after, error) ? parseFrameworkSettings (after, error) : nullptr;

        if (savedSettings == nullptr)
        {
            ctx.fail (what + ": the instance saves no readable state afterwards: " + error);
            continue;
        }

        for (auto& e : expectedParameters)
        {
            double value = 0;
            // The negated range test is also true for NaN, because every comparison with NaN is
            // false.
            if (! readCurrentProgramValue (*savedSettings, e.id, value, error) || ! (value >= 0.0 && value <= 1.0))
                ctx.fail (what + ": saved afterwards: " + (error.isNotEmpty() ? error : juce::String (e.id) + " = " + valueText (value)));
        }

        // Back to the good state for the next case.
        setPluginChunk (*instance, kind, good, error);
        // The result of restoring the good chunk is not checked.
        deliverChanges (*instance);
    }

    // The array's size divided by one element's size gives the case count, 16.
    ctx.note (juce::String ((int) (sizeof (cases) / sizeof (cases[0]))) + " malformed chunks loaded; the instance kept processing");
    instance->releaseResources();
}

//==============================================================================
// newerversion: a session saved by a newer version of the plug-in is restored as far as it
// goes and the user is warned once. Where no window manager runs (a headless host on a bare X
// server) or there is no display at all, the warning goes to the log instead of a box: a JUCE
// window there would end the host's process.

void checkNewerVersion (CheckContext& ctx)
{
    // Marks every program element except PRESETDATA with a parameter-map version ahead of the
    // plug-in's, loads the result, and waits up to 5 s for the warning to appear in the log.
    auto instance = createStereoInstance (ctx);

    if (instance == nullptr)
        return;

    prepare (*instance, defaultBlockSize);
    pumpMessages (100);

    // DISPLAY is only noted for the report; the check below does not depend on it.
    const char* display = std::getenv ("DISPLAY");
    ctx.note (display != nullptr && *display != 0 ? "display " + juce::String (display) : juce::String ("no display"));

    juce::MemoryBlock chunk;
    juce::String error;

    if (! getPluginChunk (*instance, ctx.host.getKind(), chunk, error))
    {
        ctx.fail ("saved state: " + error);
        return;
    }

    auto settings = parseFrameworkSettings (chunk, error);

    if (settings == nullptr)
    {
        ctx.fail ("saved state: " + error);
        return;
    }

    // Version 2 of the parameter map, one ahead of the plug-in's.
    for (auto* program : settings->getChildIterator())
        if (program->getTagName().startsWith ("PRESET") && program->getTagName() != "PRESETDATA")
            program->setAttribute ("ParamMapVersion", 0.002);

    const auto logFile = getLogFile();
    // Only bytes written after this offset are searched, so a warning already in the log from
    // earlier does not count; a 3000-byte log is searched from byte 3000.
    const auto logBefore = logFile.existsAsFile() ? logFile.getSize() : 0;
    const auto text = settings->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    if (! setPluginChunk (*instance, ctx.host.getKind(), makePluginChunk (text, chunkProductText (chunk)), error))
    {
        ctx.fail ("restoring the state: " + error);
        return;
    }

    // The warning comes from the plug-in's message thread.
    const juce::String warning = "WARNING: This session was saved with a newer version of Velidor";
    juce::String line;

    // Messages are pumped while polling, since the warning is written from the message thread.
    for (const auto deadline = juce::Time::getMillisecondCounter() + 5000; juce::Time::getMillisecondCounter() < deadline;)
    {
        pumpMessages (20);
        juce::MemoryBlock data;

        // The whole log file is read again on each pass.
        if (logFile.loadFileAsData (data) && (juce::int64) data.getSize() > logBefore)
        {
            const auto added = juce::String::fromUTF8 (static_cast<const char*> (data.getData()) + logBefore,
                                                       (int) (data.getSize() - (size_t) logBefore));
            if (added.contains (warning))
            {
                // Takes the text from the start of the warning to the end of its line, with
                // trailing whitespace trimmed.
                line = added.fromFirstOccurrenceOf (warning, true, false).upToFirstOccurrenceOf ("\n", false, false).trimEnd();
                break;
            }
        }
    }

    if (line.isEmpty())
    {
        ctx.fail ("no newer-version warning in the log (a message box instead, on a display without a window manager?)");
    }
    else
    {
        ctx.note (line);

        // The logged line must end by saying that the message box was not shown.
        if (! line.endsWith ("the message box was not shown)"))
            ctx.fail ("the warning does not say why no box was shown: " + line);
    }

    // The host lives on and the instance still processes.
    for (int i = 0; i < 4; ++i)
        deliverChanges (*instance);

    // Reaching this point shows the host process is still running after the warning.
    instance->releaseResources();
}

} // namespace tahost
