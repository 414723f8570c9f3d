/*
 * Runs the editor's diagnostics overlay in two halves. tick() on the message thread samples the
 * function keys through the replaceable readers, runs their actions, builds a Snapshot of outlines
 * and text from the component tree, and swaps it in under m_snapshotLock. render() on the render
 * thread copies that Snapshot under the same lock and draws, in order, the profiling view, design
 * picture, outlines, grid tree, audio box, info box and histogram. F7 searches pictures on
 * m_searchThread and posts the result to the message thread, where applyDesignPicture stores it in
 * the editor under its render lock. The destructor raises m_stopSearch and joins the worker.
 */
#include "ta_juce_helpers/controls/overlay/TaJuceDebugOverlay.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/overlay/TaJuceCpuLoadHistogramView.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/opengl/TaOglDriverCheck.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/grid/TaJuceGridComponent.h"
#include "ta_juce_helpers/processor/TaJuceAsyncMD5.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

namespace
{
// The surface font slot that all overlay text is drawn with; text rows are spaced 12 pixels apart.
constexpr int fontSlot10 = 0;

// Translucent black, alpha 150 of 255, behind the grid-tree, audio and info boxes.
juce::Colour blackBox()     { return juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 150); }
}

TaJuceDebugOverlay::TaJuceDebugOverlay (TaJuceEditorBase& editor) : m_editor (editor)
{
    // The default readers ask JUCE for live key and modifier state; setKeyReader and
    // setModifierReader replace them.
    m_keyReader = [] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); };
    m_modifierReader = [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); };
}

TaJuceDebugOverlay::~TaJuceDebugOverlay()
{
    // Raised first so the running findPictures, which is handed this flag, and the worker's load
    // step can stop early; join then waits without a time limit.
    m_stopSearch = true;
    if (m_searchThread.joinable())
        m_searchThread.join();
}

TaJuceAsyncMD5& TaJuceDebugOverlay::getPluginChecksum()
{
    // A function-local static gives one checksum job for the whole process, built on the first
    // call, which tick() makes when it first sees the profiler on.
    static TaJuceAsyncMD5 checksum { juce::File::getSpecialLocation (juce::File::currentApplicationFile) };
    return checksum;
}

juce::StringArray TaJuceDebugOverlay::getLastInfoLines() const
{
    // Returns a copy taken under the spin lock because render() rewrites m_lastInfoLines on the
    // render thread.
    const juce::SpinLock::ScopedLockType lock (m_snapshotLock);
    return m_lastInfoLines;
}

//==============================================================================
void TaJuceDebugOverlay::tick()
{
    auto* processor = m_editor.getProcessor();
    // With no processor, nothing is sampled, no snapshot is swapped and no frame is requested, so
    // the last snapshot stays.
    if (processor == nullptr)
        return;

    // Built fresh each tick, so a view that is switched off leaves its fields empty in the swapped
    // snapshot.
    Snapshot s;
    // With debug features off, keys are not read and step() is not called, so the latches keep
    // their state and s.modifiers stays default, which render() treats as Ctrl up.
    const bool enabled = m_editor.getOglComponent()->getFrameSettings().isShowDebugFeaturesEnabled();
    if (enabled)
    {
        bool down[TaJuceDebugKeys::numKeys];
        // Index k lines up with Key k, the order step() expects for its bit mask.
        for (int k = 0; k < TaJuceDebugKeys::numKeys; ++k)
            down[k] = m_keyReader (TaJuceDebugKeys::keyCode ((TaJuceDebugKeys::Key) k));
        s.modifiers = m_modifierReader();
        runKeyActions (TaJuceDebugKeys::step (down, true), s.modifiers);
    }

    // File info is read once per overlay, on the first tick that sees the profiler on; the flag is
    // stored after m_fileInfo, and render() loads the flag first, so it only reads complete data.
    if (processor->profiler.getMode() != 0 && ! m_fileInfoReady.load())
    {
        m_fileInfo = TaJuceProfilingView::readFileInfo (juce::File::getSpecialLocation (juce::File::currentApplicationFile));
        m_fileInfoReady = true;
        getPluginChecksum();   // the job starts the first time
    }

    // Mode 1 gives outlines and text, mode 2 outlines only; buildMouseView checks the mode for
    // each line.
    if (const int mode = TaJuceDebugKeys::mouseViewMode.load(); mode != 0)
        buildMouseView (s, mode);
    if (TaJuceDebugKeys::gridTreeShown.load())
        buildGridTree (s);
    if (TaJuceDebugKeys::audioInfoShown.load())
    {
        // These six lines fit the 92-pixel box that render() fills: a 10-pixel top margin, 6 × 12
        // rows, and 10 below.
        s.audioLines.add ("Sample Rate           : " + juce::String (processor->getSampleRate()));
        s.audioLines.add ("Input Channels        : " + juce::String (processor->getTotalNumInputChannels()));
        s.audioLines.add ("Output Channels       : " + juce::String (processor->getTotalNumOutputChannels()));
        s.audioLines.add ("Block Size            : " + juce::String (processor->getBlockSize()));
        s.audioLines.add ("Latency               : " + juce::String (processor->getLatencySamples()));
        s.audioLines.add ("Transport Pos (smpls) : " + juce::String ((juce::int64) processor->positionSamples));
    }
    // The ring's lines are taken here on the message thread; render() only draws the snapshot's
    // copy.
    if (processor->debugMessageRing.debugMessagesShown.load())
        s.ringLines = processor->debugMessageRing.getLines();

    // While anything is shown it follows what it shows (the profiling view and the histogram
    // move with the processor's figures): a frame every tick; one more when the last view goes.
    const bool shown = processor->profiler.getMode() != 0 || TaJuceDebugKeys::histogramMode.load() != 0
                       || m_editor.m_overlayImageShown || ! s.mouseLines.isEmpty() || ! s.outlines.empty()
                       || ! s.gridEntries.empty() || ! s.audioLines.isEmpty() || ! s.ringLines.isEmpty();
    // For example, when the histogram is switched off with nothing else shown, shown is false this
    // tick but m_shownAtLastTick is true, so one last frame is requested to clear the overlay; the
    // next tick requests none.
    if (shown || m_shownAtLastTick)
        if (auto* surface = m_editor.getOglComponent())
            surface->requestFrame();
    m_shownAtLastTick = shown;

    const juce::SpinLock::ScopedLockType lock (m_snapshotLock);
    // The old snapshot ends up in s, which is destroyed after the lock, so its memory is freed
    // outside the spin lock.
    std::swap (m_snapshot, s);
}

void TaJuceDebugOverlay::runKeyActions (int actions, juce::ModifierKeys modifiers)
{
    using namespace TaJuceDebugKeys;
    // actions is step()'s mask: bit k set means Key k was newly pressed this tick.
    const auto pressed = [actions] (Key k) { return (actions & (1 << k)) != 0; };
    auto* processor = m_editor.getProcessor();

    if (pressed (f1))
        mouseViewMode = (mouseViewMode.load() + 1) % 3;
    if (pressed (f2))
        gridTreeShown = ! gridTreeShown.load();
    // The tree dump needs Shift, Ctrl and Alt all held together with F3; each line goes to the
    // debugger output separately.
    if (pressed (f3) && modifiers.isShiftDown() && modifiers.isCtrlDown() && modifiers.isAltDown())
        for (auto& line : dumpComponentTree (*m_editor.getTopLevelComponent()))
            juce::Logger::outputDebugString (line);
    if (pressed (f4))
        audioInfoShown = ! audioInfoShown.load();
    if (pressed (f6))
        juce::Logger::outputDebugString (dumpParameters (m_editor));
    // Shift steps to the previous picture instead of the next.
    if (pressed (f7))
        stepDesignPicture (modifiers.isShiftDown());
    if (pressed (f8))
    {
        // Shift+F8 clears the processor's histogram counts only while the histogram is shown;
        // while it is off, Shift+F8 cycles the mode like plain F8.
        if (modifiers.isShiftDown() && histogramMode.load() != 0)
        {
            if (processor != nullptr)
                processor->resetCpuLoadHistogram();
        }
        else
        {
            histogramMode = (histogramMode.load() + 1) % 3;
        }
    }
    // F9 flips the processor's flag, which tick() reads to decide whether to copy the ring's
    // lines.
    if (pressed (f9) && processor != nullptr)
        processor->debugMessageRing.debugMessagesShown = ! processor->debugMessageRing.debugMessagesShown.load();
}

//==============================================================================
juce::String TaJuceDebugOverlay::describeComponent (juce::Component& c, juce::Point<int> mouseInTop)
{
    // Flags come first, then the name; for example, a hidden, unnamed drawn child gives "
    // [hidden](TypeName) (0x...)Position: ...".
    juce::String text ("  ");
    if (! c.isVisible())
        text << "[hidden]";
    // Disabled is flagged for the component itself or its direct parent.
    if (! c.isEnabled() || (c.getParentComponent() != nullptr && ! c.getParentComponent()->isEnabled()))
        text << "[disabled]";

    // Drawn children show their type name when they have no name of their own, and "[no editor]"
    // when their m_editor reference is empty.
    auto* drawn = dynamic_cast<TaOglChildComponent*> (&c);
    text << c.getName();
    if (c.getName().isEmpty() && drawn != nullptr)
        text << "(" << drawn->getTypeName() << ")";
    if (drawn != nullptr && drawn->m_editor.get() == nullptr)
        text << "[no editor]";

    // The address as 16 zero-padded hex digits tells apart components that share a name.
    text << " (0x" << juce::String::toHexString ((juce::pointer_sized_int) &c).paddedLeft ('0', 16) << ")";

    // For a grid, the mouse point is carried from top-level coordinates into the grid's own
    // coordinates before the cell lookup.
    if (auto* grid = dynamic_cast<TaJuceGridComponent*> (&c))
    {
        int col = 0, row = 0;
        auto* top = c.getTopLevelComponent();
        if (grid->findCellAt (c.getLocalPoint (top, mouseInTop), col, row))
            text << " [" << col << "," << row << "]";
    }

    text << "Position: " << c.getX() << ", " << c.getY() << " Size: " << c.getWidth() << ", " << c.getHeight();
    return text;
}

void TaJuceDebugOverlay::collectComponentsAt (juce::Component& component, juce::Point<int> point, juce::Array<juce::Component*>& found)
{
    // Children are visited first, with the point shifted into each child's coordinates, so
    // descendants come before their parents; every child is visited even when the parent does not
    // contain the point, so a child lying outside its parent is still found.
    for (auto* child : component.getChildren())
        collectComponentsAt (*child, point - child->getPosition(), found);
    // Half-open bounds test: a point at x == width is outside.
    if (point.x >= 0 && point.y >= 0 && point.x < component.getWidth() && point.y < component.getHeight())
        found.add (&component);
}

juce::Component* TaJuceDebugOverlay::getComponentAtIgnoringVisibility (juce::Component& component, juce::Point<int> point)
{
    if (! component.getLocalBounds().contains (point))
        return nullptr;
    // Children are walked from the last index down, so of overlapping siblings the last one in the
    // child list wins; hidden children are included.
    for (int i = component.getNumChildComponents(); --i >= 0;)
    {
        auto* child = component.getChildComponent (i);
        if (auto* deeper = getComponentAtIgnoringVisibility (*child, point - child->getPosition()))
            return deeper;
    }
    return &component;
}

void TaJuceDebugOverlay::buildMouseView (Snapshot& s, int mode)
{
    auto* top = m_editor.getTopLevelComponent();
    // m is in top-level coordinates; each outline is converted into the editor's coordinates
    // because render() draws in editor space.
    const auto m = top->getMouseXYRelative();
    const auto toEditor = [this] (juce::Component& c) { return m_editor.getLocalArea (&c, c.getLocalBounds()); };

    if (mode == 1)
        s.mouseLines.add ("Mouse: (" + juce::String (m.x) + ", " + juce::String (m.y) + ")");

    // First set: every component whose bounds hold the mouse, hidden ones included, outlined in
    // half-transparent blue; their descriptions wait in "second" and are appended after the hover
    // chain.
    juce::Array<juce::Component*> under;
    collectComponentsAt (*top, m, under);
    juce::StringArray second;
    if (! under.isEmpty() && mode == 1)
        second.add ("Components directly under the mouse:");
    for (auto* c : under)
    {
        s.outlines.push_back ({ toEditor (*c), juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 255, (juce::uint8) 128) });
        if (mode == 1)
            second.add (describeComponent (*c, m));
    }

    // Second set: the chain from the component JUCE hits at the mouse up to the top. deepest
    // starts at the deepest component below l at the mouse point, hidden ones included, and climbs
    // to l first; after that, l's own parents are walked.
    juce::Component* l = top->getComponentAt (m);
    juce::Component* deepest = l != nullptr ? getComponentAtIgnoringVisibility (*l, l->getMouseXYRelative()) : nullptr;
    // The outline colour fades from red toward green by 16 per step, through levels 255, 239, ...
    // 15; that makes 16 outlines, after which level is 0 and the rest of the chain gets none.
    int level = 255;
    bool first = true;
    while (l != nullptr || deepest != nullptr)
    {
        const bool describeDeepest = deepest != nullptr && deepest != l;
        auto* c = describeDeepest ? deepest : l;
        if (mode == 1)
        {
            if (first)
                s.mouseLines.add ("Mouse Over:");
            s.mouseLines.add (describeComponent (*c, m));
        }
        first = false;
        if (level != 0)
        {
            s.outlines.push_back ({ toEditor (*c), juce::Colour ((juce::uint8) level, (juce::uint8) (255 - level), (juce::uint8) 0) });
            level = level <= 16 ? 0 : level - 16;
        }
        // Once deepest has climbed to l, l's own step clears deepest, so each component is
        // described once.
        if (describeDeepest)
            deepest = deepest->getParentComponent();
        else
        {
            l = l->getParentComponent();
            deepest = nullptr;
        }
    }
    s.mouseLines.addArray (second);
}

void TaJuceDebugOverlay::buildGridTree (Snapshot& s)
{
    // flags holds one entry per grid ancestor; it is true when that ancestor was not the last grid
    // among its siblings, which draws a "|" column.
    struct Entry { TaJuceGridComponent* grid; juce::Array<bool> flags; bool last; };
    std::vector<Entry> entries;

    // Depth-first in child order, and only grids produce entries; a grid's children get a new flag
    // level, while other components pass the flags through unchanged.
    std::function<void (juce::Component&, juce::Array<bool>, bool)> collect = [&] (juce::Component& c, juce::Array<bool> flags, bool last)
    {
        if (auto* grid = dynamic_cast<TaJuceGridComponent*> (&c))
        {
            entries.push_back ({ grid, flags, last });
            flags.add (! last);
        }
        // lastGrid is the index of the last grid among the direct children, so "+- " marks the
        // last grid sibling even when non-grid components follow it.
        int lastGrid = -1;
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (dynamic_cast<TaJuceGridComponent*> (c.getChildComponent (i)) != nullptr)
                lastGrid = i;
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            collect (*c.getChildComponent (i), flags, i == lastGrid);
    };
    collect (*m_editor.getTopLevelComponent(), {}, true);

    const int width = m_editor.getWidth();
    const auto mouse = m_editor.getMouseXYRelative();
    const auto modifiers = s.modifiers;
    // The hover outline alternates red and lime every half second of wall-clock time; each tick
    // re-reads it, which makes it blink.
    const auto blink = (juce::Time::getCurrentTime().toMilliseconds() % 1000) < 500 ? juce::Colours::red : juce::Colours::lime;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& e = entries[i];
        auto* grid = e.grid;
        juce::String prefix;
        for (int f = 0; f < e.flags.size(); ++f)
            prefix << (e.flags[f] ? "|   " : "    ");
        // The first entry gets no connector, only the flag columns.
        if (i > 0)
            prefix << (e.last ? "+- " : "|- ");

        juce::String name = grid->getName().isNotEmpty() ? grid->getName() : juce::String ("[no name]");
        int col = 0, row = 0;
        if (grid->findCellAt (grid->getLocalPoint (&m_editor, mouse), col, row))
            name = "[" + juce::String (col) + "," + juce::String (row) + "]" + name;

        auto colour = grid->isVisible() ? juce::Colours::white : juce::Colour ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128);
        // Row i's rectangle is the same one render() uses; for example, the third row of an
        // 800-wide editor is (590, 34, 200, 12).
        const juce::Rectangle<int> lineArea (width - 210, 10 + 12 * (int) i, 200, 12);
        // Hovering a row outlines every cell and the grid's bounds and turns the name yellow;
        // Shift sets showOutlines and Ctrl clears it, and Ctrl is applied last, so it wins when
        // both are held.
        if (lineArea.contains (mouse))
        {
            const auto outline = blink.withAlpha (0.5f);
            for (int c = 0; c < grid->getNumColumns(); ++c)
                for (int r = 0; r < grid->getNumRows(); ++r)
                    s.outlines.push_back ({ m_editor.getLocalArea (grid, grid->getCellBounds (c, r)), outline });
            s.outlines.push_back ({ m_editor.getLocalArea (grid, grid->getLocalBounds()), outline });
            colour = juce::Colours::yellow;
            if (modifiers.isShiftDown())
                grid->showOutlines = true;
            if (modifiers.isCtrlDown())
                grid->showOutlines = false;
        }
        s.gridEntries.push_back ({ prefix, name, colour });
    }
}

juce::StringArray TaJuceDebugOverlay::dumpComponentTree (juce::Component& top)
{
    juce::StringArray lines;
    const auto mouse = top.getMouseXYRelative();
    lines.add ("Mouse coordinates: (" + juce::String (mouse.x) + "," + juce::String (mouse.y) + ")");

    std::function<void (juce::Component&, juce::Array<bool>, bool, juce::Point<int>, bool)> dump =
        [&] (juce::Component& c, juce::Array<bool> flags, bool last, juce::Point<int> origin, bool isTop)
    {
        // A leading "!" marks a visible component with zero width or height.
        juce::String line (c.isVisible() && (c.getWidth() == 0 || c.getHeight() == 0) ? "!" : " ");
        juce::String levels;
        for (auto f : flags)
            levels << (f ? "|    " : "     ");
        line << levels;
        if (! isTop)
            line << (last ? "+-- " : "|-- ");
        line << (c.getName().isNotEmpty() ? c.getName() : juce::String ("[no name]"));
        if (auto* drawn = dynamic_cast<TaOglChildComponent*> (&c))
            line << "[" << drawn->getTypeName() << "]";
        if (! c.isVisible())
            line << "<invisible>";
        // g is the origin plus the position, so each child adds to its parent's g, giving
        // top-level coordinates next to the local bounds.
        const auto g = origin + c.getPosition();
        line << " [" << g.x << "," << g.y << "]-[" << (g.x + c.getWidth()) << "," << (g.y + c.getHeight()) << "], local ("
             << c.getX() << "," << c.getY() << "," << c.getWidth() << "," << c.getHeight() << ")";
        lines.add (line);

        if (auto* grid = dynamic_cast<TaJuceGridComponent*> (&c))
        {
            // Grid lines are indented under the component's line, with a "|" column continuing
            // when more siblings follow.
            const auto prefix = " " + levels + (last ? "      " : "|     ");
            // Each entry is "[index:size,sizeValue", then ",lo to hi" only when the limits call
            // changed either -1, then "]".
            const auto sizes = [grid] (bool rows)
            {
                juce::String t;
                const int n = rows ? grid->getNumRows() : grid->getNumColumns();
                for (int i = 0; i < n; ++i)
                {
                    int lo = -1, hi = -1;
                    if (rows) grid->getRowLimits (i, lo, hi); else grid->getColumnLimits (i, lo, hi);
                    t << "[" << i << ":" << (rows ? grid->getRowSize (i) : grid->getColumnSize (i)) << ","
                      << (rows ? grid->getRowSizeValue (i) : grid->getColumnSizeValue (i));
                    if (! (lo == -1 && hi == -1))
                        t << "," << lo << " to " << hi;
                    t << "]";
                }
                return t;
            };
            // Columns and rows go into one array element joined by CR LF, so the F3 output prints
            // them as two lines.
            lines.add (prefix + "Columns (" + juce::String (grid->getNumColumns()) + "): " + sizes (false) + "\r\n"
                       + prefix + "Rows (" + juce::String (grid->getNumRows()) + "): " + sizes (true));
        }

        auto childFlags = flags;
        // The top adds no flag level, so its children start with no indent columns.
        if (! isTop)
            childFlags.add (! last);
        // last is true only for the final child, which gets "+-- ", and its subtree gets no "|"
        // column.
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            dump (*c.getChildComponent (i), childFlags, i == c.getNumChildComponents() - 1, g, false);
    };
    dump (top, {}, true, {}, true);
    return lines;
}

juce::String TaJuceDebugOverlay::dumpParameters (TaJuceEditorBase& editor)
{
    auto* processor = editor.getProcessor();
    // With no processor this returns an empty string, which F6 then logs.
    if (processor == nullptr)
        return {};

    juce::XmlElement root ("TARVOAudioPreset");
    auto* parameters = root.createNewChildElement ("Parameters");
    // One attribute per parameter, named by its id string and holding its value as a double.
    for (int i = 0; i < processor->getNumParameters(); ++i)
        parameters->setAttribute (processor->getParamIdString (i), (double) processor->getParamRecord (i).value);
    root.setAttribute ("RegistryPath", getProductId());
    root.setAttribute ("Version", getProductVersion());
    root.setAttribute ("FileVersion", processor->getParamMapVersion());
    return root.toString();
}

//==============================================================================
void TaJuceDebugOverlay::stepDesignPicture (bool backwards)
{
    // exchange sets the flag and returns its old value, so a press during a running search is
    // dropped; the flag is cleared on the message thread right after applyDesignPicture.
    if (m_searching.exchange (true))
        return;   // one search at a time

    // These values are copied before the thread starts, so the worker reads none of the editor's
    // fields.
    const auto folder = m_pictureFolder != juce::File() ? m_pictureFolder : TaJuceDesignPictures::getFolder (getProductName());
    const auto shown = m_editor.m_overlayImageShown ? m_editor.m_overlayImageFile : juce::File();
    const auto limits = m_pictureLimits;
    // The weak reference lets the posted callback detect an overlay deleted before it runs.
    juce::WeakReference<TaJuceDebugOverlay> self (this);

    // m_searching was clear, so an earlier search has finished its work: joining only waits for
    // its thread to return.
    if (m_searchThread.joinable())
        m_searchThread.join();

    // The worker touches this only for m_stopSearch, and the destructor joins the worker, so that
    // read stays within the overlay's lifetime.
    m_searchThread = TaJoinableThread ([this, self, folder, shown, limits, backwards]
    {
        const auto pictures = TaJuceDesignPictures::findPictures (folder, limits, &m_stopSearch);
        const int index = TaJuceDesignPictures::nextIndex (pictures, shown, backwards);
        juce::File file;
        juce::Image image;
        // The index from nextIndex is used only if it lies in 0 to size - 1 and no stop was asked
        // for; otherwise file stays empty, and applyDesignPicture hides the picture.
        if (juce::isPositiveAndBelow (index, pictures.size()) && ! m_stopSearch.load())
        {
            file = pictures[index];
            image = TaJuceDesignPictures::loadPicture (file, limits);
        }

        // The result is handed to the message thread; if the overlay is gone by then, nothing is
        // applied and m_searching is not touched.
        juce::MessageManager::callAsync ([self, index, file, image]
        {
            if (auto* overlay = self.get())
            {
                overlay->applyDesignPicture (index, file, image);
                overlay->m_searching = false;
            }
        });
    });
    if (! m_searchThread.joinable())
        m_searching = false;    // no thread (the process ends): no search
}

void TaJuceDebugOverlay::applyDesignPicture (int index, const juce::File& file, const juce::Image& image)
{
    // Holds the surface's render lock so a frame never sees the editor's picture fields
    // half-changed.
    const juce::ScopedLock lock (m_editor.getOglComponent()->m_renderLock);
    // A negative index or an empty file clears all four picture fields, which hides the overlay
    // image.
    if (index < 0 || file == juce::File())
    {
        m_editor.m_overlayImageShown = false;
        m_editor.m_overlayImageFile = juce::File();
        m_editor.m_overlayImage = juce::Image();
        m_editor.m_overlayImageTexture.setImage (juce::Image());
        return;
    }
    m_editor.m_overlayImageShown = true;
    m_editor.m_overlayImageFile = file;
    m_editor.m_overlayImage = image;   // invalid when it could not be decoded: shows nothing
    m_editor.m_overlayImageTexture.setImage (image);
}

//==============================================================================
void TaJuceDebugOverlay::render()
{
    TaOglDriverCheck::checkOpenGLVersionOnce();

    auto* processor = m_editor.getProcessor();
    auto* surface = m_editor.getOglComponent();
    if (processor == nullptr || surface == nullptr)
        return;

    auto& gl = *surface;
    auto* font = surface->getFont (fontSlot10);
    const int width = m_editor.getWidth(), height = m_editor.getHeight();

    // Copied under the lock, so drawing does not hold the lock while tick() swaps in a new
    // snapshot.
    Snapshot s;
    {
        const juce::SpinLock::ScopedLockType lock (m_snapshotLock);
        s = m_snapshot;
    }

    juce::StringArray info;
    // Needs both the profiler on and the file info already published by tick().
    if (processor->profiler.getMode() != 0 && m_fileInfoReady.load())
    {
        info = TaJuceProfilingView::infoLines (*processor, m_fileInfo, getPluginChecksum().getChecksumText());
        TaJuceProfilingView::drawGraphStrip (gl, font, width, height, *processor);
        // Product-specific lines are appended after the profiling view's lines.
        m_editor.addProductDebugLines (info);
    }

    // Holding Ctrl hides the design picture; it is drawn at its own pixel size in 25% white, and
    // an image that is not valid is skipped.
    if (m_editor.m_overlayImageShown && ! s.modifiers.isCtrlDown() && m_editor.m_overlayImage.isValid())
    {
        gl.setColour (juce::Colours::white.withAlpha (0.25f));
        m_editor.m_overlayImageTexture.bind (surface);
        m_editor.m_overlayImageTexture.draw (m_editor.m_overlayImage.getBounds());
        // Texturing is switched off after the picture so the outlines and boxes drawn next are
        // untextured.
        gl.setCapability (juce::gl::GL_TEXTURE_2D, false);
    }

    for (auto& o : s.outlines)
    {
        gl.setColour (o.colour);
        gl.drawRectOutline (o.bounds);
    }
    // Info box order: profiling lines, mouse lines, then ring lines.
    info.addArray (s.mouseLines);

    if (! s.gridEntries.empty() && font != nullptr)
    {
        // Box height is 12 per row plus 20, so 5 grids give 80 pixels; the box is 220 wide against
        // the right edge.
        gl.fillRectColour ({ width - 220, 0, 220, 12 * (int) s.gridEntries.size() + 20 }, blackBox());
        for (size_t i = 0; i < s.gridEntries.size(); ++i)
        {
            const juce::Rectangle<int> line (width - 210, 10 + 12 * (int) i, 200, 12);
            font->drawText (line, s.gridEntries[i].prefix, juce::Colours::white, 0);
            // The name starts right after the drawn prefix, so its colour applies only to the
            // name.
            const int indent = font->getStringWidth (s.gridEntries[i].prefix);
            font->drawText (line.withTrimmedLeft (indent), s.gridEntries[i].name, s.gridEntries[i].colour, 0);
        }
    }

    if (! s.audioLines.isEmpty() && font != nullptr)
    {
        // A fixed box for the six audio lines, drawn before the info box, which shares the
        // top-left corner and is painted over it.
        gl.fillRectColour ({ 0, 0, 220, 92 }, blackBox());
        for (int i = 0; i < s.audioLines.size(); ++i)
            font->drawText ({ 10, 10 + 12 * i, 200, 12 }, s.audioLines[i], juce::Colours::white, 0);
    }

    info.addArray (s.ringLines);

    if (! info.isEmpty() && font != nullptr)
    {
        // For example, 8 lines give a 320 × 116 box.
        gl.fillRectColour ({ 0, 0, 320, 12 * info.size() + 20 }, blackBox());
        for (int i = 0; i < info.size(); ++i)
            font->drawText ({ 10, 10 + 12 * i, 300, 12 }, info[i], juce::Colours::white, 0);
    }

    if (const int mode = TaJuceDebugKeys::histogramMode.load(); mode != 0)
    {
        // A fresh copy of the counts each frame, so the histogram follows the processor's figures.
        int buckets[TaJuceCpuLoadHistogramView::numBuckets];
        processor->getCpuLoadHistogram (buckets);
        TaJuceCpuLoadHistogramView::draw (gl, font, width, height, buckets, mode);
    }

    const juce::SpinLock::ScopedLockType lock (m_snapshotLock);
    // Stored for getLastInfoLines: the lines that were gathered, set even when no font was
    // available to draw them.
    m_lastInfoLines = info;
}
