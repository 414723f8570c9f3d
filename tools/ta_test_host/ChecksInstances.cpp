// Host checks of the process-wide pieces: several instances, the log, the settings store.
#include "CheckHelpers.h"

#include "AudioStream.h"
#include "ExpectedParameters.h"
#include "PluginState.h"
#include "Vst2Direct.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>

namespace tahost
{

namespace
{

//==============================================================================
// instances: several instances live in one process, run their timers, and are
// destroyed in different orders.

} // namespace

void checkInstances (CheckContext& ctx)
{
    constexpr int numInstances = 5;
    const std::vector<std::vector<int>> destructionOrders =
    {
        { 0, 1, 2, 3, 4 },   // first created first
        { 4, 3, 2, 1, 0 },   // last created first
        { 2, 0, 4, 1, 3 },   // middle first
    };

    for (auto& order : destructionOrders)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        std::vector<std::unique_ptr<AudioStream>> streams;

        for (int i = 0; i < numInstances; ++i)
        {
            auto instance = ctx.createInstance();

            if (instance == nullptr)
                return;

            const int numChannels = (i % 2 == 0) ? 2 : 1;

            if (! setMainLayout (*instance, numChannels, numChannels))
                ctx.fail ("instance " + juce::String (i) + ": " + layoutText (numChannels, numChannels) + " refused");

            prepare (*instance, defaultBlockSize);
            streams.push_back (std::make_unique<AudioStream> (*instance, 300 + i));
            instances.push_back (std::move (instance));
        }

        for (int round = 0; round < 2; ++round)
        {
            for (auto& s : streams)
                for (int b = 0; b < 4; ++b)
                    s->process (defaultBlockSize);

            pumpMessages (300 / 2);
        }

        for (size_t i = 0; i < streams.size(); ++i)
            if (! streams[i]->isOutputFinite())
                ctx.fail ("instance " + juce::String ((int) i) + " produced non-finite samples");

        for (int index : order)
        {
            streams[(size_t) index].reset();
            instances[(size_t) index]->releaseResources();
            instances[(size_t) index].reset();
            pumpMessages (20);
        }

        pumpMessages (100);
    }
}

namespace
{

//==============================================================================
// log: the process-wide log gets its banner once in a run of the host, however
// often instances come and go (the host's scan already made one).

juce::int64 logSizeAtStart = 0;

int countOccurrences (const juce::String& text, const juce::String& part)
{
    int count = 0;

    for (int pos = text.indexOf (part); pos >= 0; pos = text.indexOf (pos + part.length(), part))
        ++count;

    return count;
}

void createAndProcess (CheckContext& ctx, std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances, int count)
{
    for (int i = 0; i < count; ++i)
    {
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        prepare (*instance, defaultBlockSize);
        AudioStream stream (*instance, 900 + i);
        stream.process (defaultBlockSize);
        instances.push_back (std::move (instance));
    }

    pumpMessages (100);
}

void destroyAll (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances)
{
    for (auto& instance : instances)
    {
        instance->releaseResources();
        instance.reset();
    }

    instances.clear();
    pumpMessages (50);
}

} // namespace

void checkLog (CheckContext& ctx)
{
    const auto logFile = getLogFile();

    // Instances that overlap, then new ones after all were gone (the log is
    // closed with the last instance and opened again with the next).
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        createAndProcess (ctx, instances, 3);
        destroyAll (instances);
        createAndProcess (ctx, instances, 2);
        destroyAll (instances);
        createAndProcess (ctx, instances, 1);
        destroyAll (instances);
    }

    if (! logFile.existsAsFile())
    {
        ctx.fail ("no log file at " + logFile.getFullPathName());
        return;
    }

    juce::MemoryBlock data;

    if (! logFile.loadFileAsData (data))
    {
        ctx.fail ("cannot read " + logFile.getFullPathName());
        return;
    }

    // Only what this run wrote counts (the log may hold earlier runs).
    auto from = (size_t) logSizeAtStart;

    if (from > data.getSize())
    {
        ctx.note ("the log is shorter than when the run started (trimmed?); reading all of it");
        from = 0;
    }

    const auto thisRun = juce::String::fromUTF8 (static_cast<const char*> (data.getData()) + from,
                                                 (int) (data.getSize() - from));

    const juce::String anyBanner = "Velidor v1.0.0.5 ";
    const juce::String banner = anyBanner + ctx.host.getFormatName() + " Linux RELEASE x86-64, host = '"
                              + juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension()
                              + "'";

    const int banners = countOccurrences (thisRun, banner);
    const int anyBanners = countOccurrences (thisRun, anyBanner);

    if (banners != 1 || anyBanners != 1)
    {
        ctx.fail (juce::String (banners) + " banners \"" + banner + "\" (and " + juce::String (anyBanners)
                  + " of any kind) in this run's part of the log, expected exactly 1");
        return;
    }

    const auto line = thisRun.fromFirstOccurrenceOf (banner, true, false).upToFirstOccurrenceOf ("\n", false, false).trimEnd();
    ctx.note ("banner: " + line);

    const auto rest = line.substring (banner.length());
    const auto userPart = ", user = '" + juce::SystemStats::getComputerName() + "', built ";

    if (! rest.startsWith (userPart) || ! rest.contains (" @ "))
        ctx.fail ("banner line \"" + line + "\" does not continue with \"" + userPart + "<date> @ <time>\"");
}

namespace
{

//==============================================================================
// settings: persistent parameters come from the settings store when an instance is
// made. The stored default frame rate shows through the frame-rate parameter: a value
// beyond the frame-rate table reads as the stored default (30 fps without one), and a
// damaged settings file gives the declared defaults and a warning in the log.

} // namespace

void checkSettings (CheckContext& ctx)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("TA_SETTINGS_HKCU", {});
    if (root.isEmpty())
    {
        ctx.fail ("TA_SETTINGS_HKCU is not set: this check never writes a user's real settings");
        return;
    }

    const auto hive = juce::File (root).getChildFile ("settings.hive");
    hive.getParentDirectory().createDirectory();

    struct Case { const char* name; const char* content; const char* expectedText; bool expectWarning; };
    const Case cases[] =
    {
        { "stored 25 fps",
          "TaSettingsHive 1\n[SOFTWARE\\TARVO Audio\\Velidor_1]\n\"TimecodeFramerateDefault\"=hex:6f,12,03,3b\nend\n",
          "25 fps", false },
        { "garbage file",
          "\x01\x02 this is not a settings file \xff\xfe\n",
          "30 fps", true },
        { "file cut short",
          "TaSettingsHive 1\n[SOFTWARE\\TARVO Audio\\Velidor_1]\n\"TimecodeFramerateDefault\"=hex:6f,12",
          "30 fps", true },
        { "no file", nullptr, "30 fps", false },
    };

    constexpr int frameRateIndex = 1;

    for (const auto& c : cases)
    {
        if (c.content != nullptr)
            hive.replaceWithData (c.content, std::strlen (c.content));
        else
            hive.deleteFile();

        const auto logBefore = getLogFile().existsAsFile() ? getLogFile().loadFileAsString().length() : 0;

        auto instance = ctx.createInstance();
        if (instance == nullptr)
            return;
        if (! hasHostParameters (ctx, *instance))
            return;

        prepare (*instance, defaultBlockSize);
        auto* p = instance->getParameters()[frameRateIndex];
        p->setValue (1.0f);
        deliverChanges (*instance);

        // VST3 asks the plug-in for the text of a value, VST2 for the current text.
        const auto text = ctx.isVst3() ? p->getText (1.0f, 64) : p->getCurrentValueAsText();
        if (text != c.expectedText)
            ctx.fail (juce::String (c.name) + ": frame rate at 1.0 reads \"" + text + "\", expected \"" + c.expectedText + "\"");

        instance->releaseResources();
        instance.reset();

        const auto logText = getLogFile().existsAsFile() ? getLogFile().loadFileAsString().substring (logBefore) : juce::String();
        const bool warned = logText.contains ("WARNING:") || logText.contains ("ERROR:");
        if (c.expectWarning && ! warned)
            ctx.fail (juce::String (c.name) + ": no warning in the log");
    }

    hive.deleteFile();
}


void recordLogSizeAtStart()
{
    const auto logFile = getLogFile();
    logSizeAtStart = logFile.existsAsFile() ? logFile.getSize() : 0;
}

} // namespace tahost
