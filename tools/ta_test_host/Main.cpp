// ta_test_host: loads the plug-in through JUCE's VST3 or VST2 hosting, as a DAW
// does, and lists it or runs named checks on it: without any window, or (the editor
// checks, on a display) with the plug-in's editors in windows of the host.

#include <juce_gui_basics/juce_gui_basics.h>

#include "AudioStream.h"
#include "CheckHelpers.h"
#include "Checks.h"
#include "ForkWatch.h"
#include "ExpectedParameters.h"
#include "HostOptions.h"
#include "HostXErrors.h"
#include "PluginHost.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace tahost
{

//==============================================================================
// A crash inside the plug-in ends the process; say which check it was.
static char currentCheck[64] = "";
// Atomic because the crash handler reads them. checksSkipped only counts the checks that 'all'
// left out for want of a display.
static std::atomic<int> checksPassed { 0 }, checksFailed { 0 }, checksSkipped { 0 };

// Installed in initialise() unless TA_HOST_CORE_DUMPS is set. It formats into a stack buffer and
// writes to stdout with write(). It counts the crashing check as one more failure, so the summary
// matches what a finished run would print. It then exits with code 3, apart from the 1 and 2 used
// elsewhere.
static void crashHandler (void*)
{
    char line[256];
    int n = 0;

    if (currentCheck[0] != 0)
        n = std::snprintf (line, sizeof (line), "FAIL %s: the host process crashed\n%d passed, %d failed\n",
                           currentCheck, checksPassed.load(), checksFailed.load() + 1);
    else
        n = std::snprintf (line, sizeof (line), "ERROR: the host process crashed\n");

    // snprintf returns the untruncated length; the min keeps the write inside the buffer, e.g. n
    // of 300 writes 255 bytes.
    if (n > 0)
        (void) ::write (STDOUT_FILENO, line, (size_t) juce::jmin (n, (int) sizeof (line) - 1));

    // Where it happened, for the one reading the log (not async-signal-safe, but the process
    // is ending anyway).
    std::cerr << juce::SystemStats::getStackBacktrace() << std::flush;
    ::_exit (3);
}

//==============================================================================
static juce::String formatSteps (int steps)
{
    // continuousSteps marks a parameter without a fixed step count; any other count prints as a
    // number.
    return steps == continuousSteps ? juce::String ("continuous") : juce::String (steps);
}

/** --list: what a new user sees first. Returns the exit code. */
static int listPlugin (PluginHost& host)
{
    juce::String error;
    auto instance = host.createInstance (error);

    if (instance == nullptr)
    {
        std::cout << "ERROR: could not create an instance: " << error << std::endl;
        return 1;
    }

    const auto& d = host.getDescription();
    std::cout << "Plug-in:    " << d.name << " (" << host.getFormatName() << ") by " << d.manufacturerName
              << ", version " << d.version << std::endl
              << "File:       " << host.getFile().getFullPathName() << std::endl
              << "Layout:     " << describeLayout (*instance) << std::endl;

    const auto& params = instance->getParameters();
    // VST2 reports no default value, so the default column shows the new instance's current value
    // instead.
    const bool isVst2 = host.getKind() == PluginFormatKind::vst2;
    std::cout << "Parameters: " << params.size() << std::endl;

    if (isVst2)
        std::cout << "            (VST2 carries no defaults or step counts: 'default' shows the value of a new instance)"
                  << std::endl;

    // The widths 8, 24, 10 and 12 match the padding of each row below.
    std::cout << juce::String ("  index").paddedRight (' ', 8) << juce::String ("name").paddedRight (' ', 24)
              << juce::String ("default").paddedRight (' ', 10) << juce::String ("steps").paddedRight (' ', 12)
              << "text at default" << std::endl;

    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        std::cout << ("  " + juce::String (i)).paddedRight (' ', 8)
                  << p->getName (1024).paddedRight (' ', 24)
                  << juce::String (isVst2 ? p->getValue() : p->getDefaultValue(), 6).paddedRight (' ', 10)
                  << formatSteps (p->getNumSteps()).paddedRight (' ', 12)
                  << p->getCurrentValueAsText() << std::endl;
    }

    instance->prepareToPlay (defaultSampleRate, defaultBlockSize);
    AudioStream stream (*instance, 1);
    constexpr int numBlocks = 8;

    for (int i = 0; i < numBlocks; ++i)
        stream.process (defaultBlockSize);

    // Lets messages posted during processing be handled before the latency is read.
    pumpMessages (100);

    std::cout << "Latency:    " << instance->getLatencySamples() << " samples" << std::endl;
    instance->releaseResources();

    // Any non-finite output sample fails --list with exit code 1.
    if (! stream.isOutputFinite())
    {
        std::cout << "ERROR: processing produced non-finite samples" << std::endl;
        return 1;
    }

    std::cout << "Processed " << numBlocks << " blocks of " << defaultBlockSize << " samples at "
              << (int) defaultSampleRate << " Hz: OK" << std::endl;
    return 0;
}

/** --check: one PASS/FAIL line per check and a summary. Returns the exit code. */
static bool hasDisplay()
{
    // An empty DISPLAY counts as no display.
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

static int runChecks (PluginHost& host, const juce::StringArray& names, const juce::File& artefactsFolder,
                      const juce::File& alsoPlugin)
{
    juce::StringArray toRun;

    // Builds the whole run list first. 'all' expands to every check not marked galleryOnly,
    // afterInstall, withoutOpenGL or bothPlugins, so those run only when named. An unknown name
    // ends with exit code 2 before any check runs.
    for (auto& name : names)
    {
        if (name == "all")
        {
            for (auto& c : getAllChecks())
            {
                if (c.galleryOnly || c.afterInstall || c.withoutOpenGL || c.bothPlugins)
                    continue;

                if (c.needsDisplay && ! hasDisplay())
                {
                    // A check that was already named explicitly is not reported as skipped, and it
                    // still runs.
                    if (! toRun.contains (c.name))
                    {
                        std::cout << "SKIP " << c.name << ": needs a display (DISPLAY is not set)" << std::endl;
                        ++checksSkipped;
                    }
                }
                else
                {
                    // Keeps 'all' given twice, or after explicit names, from adding a check again.
                    // Explicit names are added as given, so "a,a" runs a twice.
                    toRun.addIfNotAlreadyThere (c.name);
                }
            }
        }
        else if (findCheck (name) == nullptr)
        {
            juce::StringArray known;

            for (auto& c : getAllChecks())
                known.add (c.name);

            std::cout << "ERROR: unknown check '" << name << "' (known: " << known.joinIntoString (", ")
                      << ", all)" << std::endl;
            return 2;
        }
        else
        {
            toRun.add (name);
        }
    }

    for (auto& name : toRun)
    {
        auto* check = findCheck (name);
        // Copied into the fixed buffer so the crash handler can name the check without allocating;
        // names longer than the buffer are cut.
        name.copyToUTF8 (currentCheck, sizeof (currentCheck));

        CheckContext ctx (host, name, artefactsFolder);
        ctx.alsoPlugin = alsoPlugin;
        // A check that needs both plug-ins fails without running when --also-plugin was not given.
        if (check->bothPlugins && alsoPlugin == juce::File())
            ctx.fail ("it loads a second plug-in beside the first: give --also-plugin");
        else
            check->run (ctx);

        // Cleared so that a crash between checks reports a plain ERROR rather than blaming the
        // last check.
        currentCheck[0] = 0;

        if (ctx.getFailures().isEmpty())
        {
            ++checksPassed;
            std::cout << "PASS " << name << std::endl;
        }
        else
        {
            ++checksFailed;
            // One line per check; a long list of reasons is cut after the first few.
            constexpr int maxReasons = 12;
            const auto& failures = ctx.getFailures();
            // Joins at most 12 reasons: 15 failures print the first 12, then "; and 3 more".
            auto reasons = failures.joinIntoString ("; ", 0, maxReasons);

            if (failures.size() > maxReasons)
                reasons << "; and " << (failures.size() - maxReasons) << " more";

            std::cout << "FAIL " << name << ": " << reasons << std::endl;
        }
    }

    std::cout << checksPassed.load() << " passed, " << checksFailed.load() << " failed";

    if (checksSkipped.load() > 0)
        std::cout << ", " << checksSkipped.load() << " skipped";

    std::cout << std::endl;
    // Exit code 1 on any failure; skipped checks alone still give 0.
    return checksFailed.load() == 0 ? 0 : 1;
}

/** Everything the host does; returns the process's exit code. */
static int runHost (const juce::StringArray& args)
{
    HostOptions options;
    juce::String error;

    // A parse error prints the reason and the usage and gives exit code 2.
    if (! parseHostOptions (args, options, error))
    {
        std::cout << "ERROR: " << error << "\n\n" << getUsageText() << std::flush;
        return 2;
    }

    if (options.showHelp)
    {
        std::cout << getUsageText() << "\nChecks:\n";

        // The widest name plus one, so every summary starts one space after the longest name.
        int nameWidth = 0;
        for (auto& c : getAllChecks())
            nameWidth = std::max (nameWidth, juce::String (c.name).length() + 1);

        for (auto& c : getAllChecks())
            std::cout << "  " << juce::String (c.name).paddedRight (' ', nameWidth) << c.summary
                      << (c.needsDisplay ? " [display]" : "") << "\n";

        std::cout << std::flush;
        return 0;
    }

    // Hosts resolve the plug-in path; JUCE's File keeps ".." parts as given.
    const auto resolve = [] (const juce::String& path)
    {
        std::error_code ec;
        // weakly_canonical resolves ".." and symlinks in the parts that exist; on error the path
        // is kept as given.
        auto resolved = std::filesystem::weakly_canonical (path.toStdString(), ec);
        return ec ? path : juce::String (resolved.string());
    };
    const juce::File pluginFile (resolve (options.pluginPath));
    if (options.alsoPluginPath.isNotEmpty())
        options.alsoPluginPath = resolve (options.alsoPluginPath);

    // A child of instance_quit hosts plainly: the host makes no X connection of its own first.
    if (options.quitMaking.isNotEmpty())
        return runInstanceQuitChild (pluginFile, options.format, options.quitMaking);

    // X errors are judged as a GTK host judges them: from here on, any that reaches the
    // process's handler fails the run (JUCE's window system first: it installs its own then).
    const bool withDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    if (withDisplay)
    {
        // getDisplays() makes JUCE's window system, which installs its own X error handler.
        // HostXErrors is installed after it so that the host's handler is the one left in place.
        juce::Desktop::getInstance().getDisplays();
        HostXErrors::install();
    }

    recordLogSizeAtStart();
    // Installed before the scan, so forks made while loading the plug-in are counted.
    ForkWatch::get();   // the child processes of the plug-in, from its scan on
    // The editor_window_gone child returns before any PluginHost is made or scanned. The
    // editor_quit child is prepared before the scan and runs after it.
    if (options.windowGone.isNotEmpty())
        return runWindowGoneChild (pluginFile, options.format, options.windowGone);
    if (options.quitAt.isNotEmpty())
        prepareEditorQuitChild (options.quitAt);
    PluginHost host (pluginFile, options.format);

    if (! host.scan (error))
    {
        std::cout << "ERROR: " << error << std::endl;
        return 1;
    }

    if (options.quitAt.isNotEmpty())
        return runEditorQuitChild (host, options.quitAt, options.alsoPluginPath);

    int result = 0;

    if (options.list)
        result = listPlugin (host);

    // Checks run only when --list was not asked for, or when it succeeded.
    if (result == 0 && ! options.checks.isEmpty())
        result = runChecks (host, options.checks, Artefacts::resolveFolder (options.artefactsFolder),
                            options.alsoPluginPath.isEmpty() ? juce::File() : juce::File (options.alsoPluginPath));

    // X errors fail the run even when every check passed; an earlier non-zero code is kept.
    if (withDisplay && HostXErrors::count() > 0)
    {
        std::cout << "FAIL: " << HostXErrors::count() << " X error(s) reached the host's X error handler"
                     " (a GTK host, Ardour among them, ends the process at the first)" << std::endl;
        result = result != 0 ? result : 1;
    }
    return result;
}

//==============================================================================
class TestHostApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "ta_test_host"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String&) override
    {
        // Setting TA_HOST_CORE_DUMPS leaves a crash to the system's default handling.
        if (juce::SystemStats::getEnvironmentVariable ("TA_HOST_CORE_DUMPS", {}).isEmpty())
            juce::SystemStats::setApplicationCrashHandler (crashHandler);

        // The whole run happens inside initialise(); quit() then ends the message loop, and the
        // value set here becomes the exit code.
        setApplicationReturnValue (runHost (getCommandLineParameterArray()));
        quit();
    }

    void shutdown() override {}
    void systemRequestedQuit() override                 { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}
};

} // namespace tahost

START_JUCE_APPLICATION (tahost::TestHostApplication)
