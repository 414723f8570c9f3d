// The editor's window follows its group: eight stereo instances in one group (16 strips, 1270
// pixels), the first one's editor open. The instance leaves the group (its state restored with
// another group, as a host does when it loads a preset or session), so that its editor shows 2
// strips (430 pixels); then two more instances join it (6 strips, 570 pixels). After each change
// the host's window, the plug-in's own outermost window in it and the editor must all have the
// editor's new size, and keep it.
#include "CheckHelpers.h"

#include "EditorRack.h"
#include "EditorScreen.h"
#include "PluginState.h"
#include "ScreenCapture.h"

namespace tahost
{

namespace
{
constexpr int instancesInGroup = 8;

/** What the host and the plug-in show of one editor, as X sees it. */
struct WindowSizes
{
    juce::Rectangle<int> host;     // the host's window that holds the editor
    juce::Rectangle<int> frame;    // the plug-in's outermost window inside it
    juce::Rectangle<int> editor;   // the plug-in's window under the editor's middle

    bool allAre (int width, int height) const
    {
        for (auto r : { host, frame, editor })
            if (r.getWidth() != width || r.getHeight() != height)
                return false;
        return true;
    }

    juce::String toString() const
    {
        const auto size = [] (juce::Rectangle<int> r) { return juce::String (r.getWidth()) + " x " + juce::String (r.getHeight()); };
        return "host window " + size (host) + ", the plug-in's outermost window " + size (frame)
               + ", the plug-in's window under the editor's middle " + size (editor);
    }
};

WindowSizes readSizes (const EditorRack& rack, const XDisplay& display)
{
    WindowSizes sizes;
    const auto host = rack.getWindow (0).getXWindow();
    sizes.host = display.getWindowScreenBounds (host);

    // The deepest window at the middle of the host's window is the plug-in's (its own X
    // connection: another owner than the host's); its ancestors of that owner lead to the
    // window that the plug-in's wrapper sizes and that the host embeds.
    auto window = display.getWindowAt (sizes.host.getCentre());
    if (host == 0 || window == host || display.haveSameOwner (window, host) || ! display.isInside (window, host))
        return sizes;

    sizes.editor = display.getWindowScreenBounds (window);
    for (auto parent = display.getParent (window); parent != 0 && display.haveSameOwner (parent, window);
         parent = display.getParent (parent))
        window = parent;
    sizes.frame = display.getWindowScreenBounds (window);
    return sizes;
}

/** Restores the instance's own state with another group number: it leaves its group for that
    one. Returns an empty string or what went wrong. */
juce::String moveToGroup (CheckContext& ctx, juce::AudioPluginInstance& instance, int group)
{
    const auto kind = ctx.host.getKind();
    juce::MemoryBlock chunk;
    juce::String error;

    if (! getPluginChunk (instance, kind, chunk, error))
        return "the saved state: " + error;

    auto product = juce::parseXML (chunkProductText (chunk));
    if (product == nullptr)
        return "the saved state has no product block";

    product->setAttribute ("GroupID", group);
    const auto edited = makePluginChunk (chunkSettingsText (chunk),
                                         product->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    if (! setPluginChunk (instance, kind, edited, error))
        return "restoring the state with group " + juce::String (group) + ": " + error;

    if (! waitUntil ([&] { return savedProductAttribute (instance, kind, "GroupID") == juce::String (group); }))
        return "the instance restored with group " + juce::String (group) + " saves group "
               + savedProductAttribute (instance, kind, "GroupID");
    return {};
}
} // namespace

//==============================================================================
void checkEditorResize (CheckContext& ctx)
{
    auto display = openDisplay (ctx);

    if (display == nullptr)
        return;

    XTestDriver input (*display);
    input.parkPointer();

    EditorRack rack (ctx, *display);
    RackOptions options;
    options.numInstances = instancesInGroup;
    options.editors = { { 0, { 0, 0 } } };

    if (! rack.open (options))
        return;

    const int screenWidth = display->getScreenBounds().getWidth();
    const int height = Layout::defaultHeight;
    const auto shotArea = juce::Rectangle<int> (0, 0, screenWidth, height + 20);

    struct Step
    {
        const char* what;
        std::vector<int> moved;   // the instances restored with the group below
        int group;
        int strips;               // then in the first instance's group
    };

    const Step steps[] =
    {
        { "opened in the group of eight", {},     0, 2 * instancesInGroup },
        { "after leaving the group",      { 0 },  1, 2 },
        { "after two more joined it",     { 1, 2 }, 1, 6 },
    };

    for (const auto& step : steps)
    {
        if (! step.moved.empty())
        {
            // The editor stands as a user leaves it, long enough that the plug-in's windows
            // let go of their last drawing (JUCE's X11 windows do after 3 s): the next
            // drawing of a window puts it at the size its component has, which must then be
            // the editor's new size too.
            pumpMessages (3300);

            for (int instance : step.moved)
                if (auto error = moveToGroup (ctx, rack.getInstance (instance), step.group); error.isNotEmpty())
                    return ctx.fail ("instance " + juce::String (instance) + ": " + error);
        }

        const int width = Layout::editorWidthFor (step.strips, screenWidth);
        WindowSizes sizes;

        // Every window has the editor's size, and still has it half a second later.
        const bool reached = waitUntil ([&] { sizes = readSizes (rack, *display); return sizes.allAre (width, height); });
        bool kept = reached;
        for (int i = 0; kept && i < 5; ++i)
        {
            pumpMessages (100);
            sizes = readSizes (rack, *display);
            kept = sizes.allAre (width, height);
        }

        ctx.saveScreenshot (captureScreen (*display, shotArea), juce::String (step.what).replace (" ", "-"));

        // (A step that fails is recorded, and the next one still runs.)
        if (kept)
            ctx.note (juce::String (step.what) + ": every window " + juce::String (width) + " x " + juce::String (height));
        else
            ctx.fail (juce::String (step.what) + " (" + juce::String (step.strips) + " strips) the editor is "
                      + juce::String (width) + " x " + juce::String (height) + ", but " + (reached ? "half a second later: " : "")
                      + sizes.toString());
    }

    rack.close();
}

} // namespace tahost
