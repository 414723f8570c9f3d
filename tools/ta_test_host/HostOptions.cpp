/*
 * Turns the command line into a HostOptions and gives the usage text that goes with it.
 * parseHostOptions walks the arguments once, taking a value for each option that has one. It then
 * checks the whole: help wins over every other rule, a plug-in path is required, and some action
 * must be asked for. The format comes from --format, or else from the path's ending through
 * formatFromFileName.
 */
#include "HostOptions.h"

namespace tahost
{

juce::String getFormatName (PluginFormatKind kind)
{
    return kind == PluginFormatKind::vst3 ? "VST3" : "VST";
}

juce::String getUsageText()
{
    return "Usage: ta_test_host --plugin <path to .vst3 bundle or .so> [--format vst3|vst]\n"
           "                    [--list] [--check name[,name...]] [--artefacts folder]\n"
           "\n"
           "  --plugin   the plug-in to load: a VST3 bundle folder or a VST2 module (.so)\n"
           "  --format   vst3 or vst; taken from the file name when not given\n"
           "  --list     print the parameters of a new instance and process some audio\n"
           "  --check    run the named checks ('all' runs every check); prints one\n"
           "             PASS/FAIL line per check and a summary line\n"
           "  --artefacts  where checks write screenshots (PNG); else $TA_ARTEFACTS_DIR,\n"
           "             else 'artefacts' beside this program\n"
           "  --quit-at  (the editor_quit check's children) align in four editors and\n"
           "             call exit() at the named moment\n"
           "  --window-gone  (the editor_window_gone check's children) one editor whose\n"
           "             window goes the named way, Xlib's default X error handler in place\n"
           "  --quit-making  (the instance_quit check's children) make the first instance\n"
           "             plainly and call exit() on another thread at the named moment\n"
           "  --also-plugin  a second plug-in (the other format's build) loaded in the same\n"
           "             process by the checks that open both (editor_quit_both)\n"
           "\n"
           "Checks that open editors need a display (DISPLAY, e.g. under tools/xvfb_session.sh);\n"
           "without one, 'all' skips them.\n";
}

static bool parseFormat (const juce::String& text, PluginFormatKind& kind)
{
    auto t = text.trim().toLowerCase();

    if (t == "vst3")                { kind = PluginFormatKind::vst3; return true; }
    // "vst2" is accepted as well as "vst".
    if (t == "vst" || t == "vst2")  { kind = PluginFormatKind::vst2; return true; }

    return false;
}

bool parseHostOptions (const juce::StringArray& args, HostOptions& options, juce::String& error)
{
    // Starts from the defaults, so the caller's HostOptions carries nothing from before this call.
    options = {};
    bool formatGiven = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Takes the next argument as this option's value and steps i past it. A missing next
        // argument, or one starting with "--", is an error, so "--plugin --list" fails rather than
        // loading a plug-in named --list.
        auto takeValue = [&] (juce::String& value) -> bool
        {
            if (i + 1 >= args.size() || args[i + 1].startsWith ("--"))
            {
                error = arg + " needs a value";
                return false;
            }

            value = args[++i];
            return true;
        };

        if (arg == "--help" || arg == "-h")
        {
            options.showHelp = true;
        }
        else if (arg == "--plugin")
        {
            if (! takeValue (options.pluginPath))
                return false;
        }
        else if (arg == "--format")
        {
            juce::String value;

            if (! takeValue (value))
                return false;

            if (! parseFormat (value, options.format))
            {
                error = "unknown format '" + value + "' (use vst3 or vst)";
                return false;
            }

            // Remembered so that the file-name guess below does not override a format that was
            // given.
            formatGiven = true;
        }
        else if (arg == "--artefacts")
        {
            if (! takeValue (options.artefactsFolder))
                return false;
        }
        else if (arg == "--quit-at")
        {
            if (! takeValue (options.quitAt))
                return false;
        }
        else if (arg == "--window-gone")
        {
            if (! takeValue (options.windowGone))
                return false;
        }
        else if (arg == "--quit-making")
        {
            if (! takeValue (options.quitMaking))
                return false;
        }
        else if (arg == "--also-plugin")
        {
            if (! takeValue (options.alsoPluginPath))
                return false;

            PluginFormatKind kind;
            // Only tests that the name tells a format; the kind found here is not kept.
            if (! formatFromFileName (options.alsoPluginPath, kind))
            {
                error = "cannot tell the format from '" + options.alsoPluginPath + "' (--also-plugin takes a .vst3 bundle or a .so module)";
                return false;
            }
        }
        else if (arg == "--list")
        {
            options.list = true;
        }
        else if (arg == "--check")
        {
            juce::String value;

            if (! takeValue (value))
                return false;

            juce::StringArray names;
            // Splits on commas, trims each name and drops empties: "a, ,b" gives a and b, while
            // "," alone is an error. Repeated --check options add up in the order given.
            names.addTokens (value, ",", {});
            names.trim();
            names.removeEmptyStrings();

            if (names.isEmpty())
            {
                error = "--check needs at least one check name";
                return false;
            }

            options.checks.addArray (names);
        }
        else
        {
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }

    // --help needs no plug-in, so it returns before the other rules are checked.
    if (options.showHelp)
        return true;

    if (options.pluginPath.isEmpty())
    {
        error = "--plugin is required";
        return false;
    }

    // Each child mode (--quit-at, --window-gone, --quit-making) counts as something to do on its
    // own.
    if (! options.list && options.checks.isEmpty() && options.quitAt.isEmpty() && options.windowGone.isEmpty()
        && options.quitMaking.isEmpty())
    {
        error = "nothing to do: give --list and/or --check";
        return false;
    }

    // The name is only consulted when --format was absent, so --format wins wherever it appears on
    // the line.
    if (! formatGiven && ! formatFromFileName (options.pluginPath, options.format))
    {
        error = "cannot tell the format from '" + options.pluginPath + "': give --format vst3|vst";
        return false;
    }

    return true;
}

bool formatFromFileName (const juce::String& pluginPath, PluginFormatKind& kind)
{
    // Trailing slashes are dropped first, so "Foo.vst3/" still matches. The test ignores case:
    // "X.VST3" is VST3 and "x.so" is VST2.
    const auto path = pluginPath.trimCharactersAtEnd ("/").toLowerCase();

    if (path.endsWith (".vst3"))
        kind = PluginFormatKind::vst3;
    else if (path.endsWith (".so"))
        kind = PluginFormatKind::vst2;
    else
        return false;

    return true;
}

} // namespace tahost
