#include "ta_juce_helpers/controls/TaJuceEditorWindowOrder.h"

#include "ta_juce_helpers/platform/TaJuceXcbLibrary.h"

#include <algorithm>
#include <cstdlib>

namespace
{
std::uint32_t windowOf (juce::ComponentPeer* peer)
{
    return peer != nullptr ? (std::uint32_t) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}
} // namespace

TaJuceEditorWindowOrder::TaJuceEditorWindowOrder()
    : m_xcb (TaJuceXcbLibrary::get())
{
}

TaJuceEditorWindowOrder::~TaJuceEditorWindowOrder()
{
    disconnect();
}

//==============================================================================
bool TaJuceEditorWindowOrder::connect()
{
    if (m_connection != nullptr)
        return true;
    if (m_failed)
        return false;

    // The display JUCE opened ($DISPLAY); without one the connection comes back in error.
    int screenNumber = 0;
    auto* c = m_xcb.loaded ? m_xcb.connect (nullptr, &screenNumber) : nullptr;
    if (c == nullptr || m_xcb.hasError (c) != 0)
    {
        if (c != nullptr)
            m_xcb.disconnect (c);
        m_failed = true;
        return false;
    }

    auto screens = m_xcb.rootsIterator (m_xcb.getSetup (c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        m_xcb.screenNext (&screens);
    m_root = screens.rem > 0 ? screens.data->root : 0;

    m_connection = c;
    m_fd = m_xcb.fileDescriptor (c);
    juce::LinuxEventLoop::registerFdCallback (m_fd, [this] (int) { readEvents(); });
    return true;
}

void TaJuceEditorWindowOrder::disconnect()
{
    if (m_connection == nullptr)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (m_fd);
    m_xcb.disconnect (m_connection);
    m_connection = nullptr;
    m_fd = -1;
}

void TaJuceEditorWindowOrder::selectEnterEvents (std::uint32_t window, bool enter)
{
    // Event masks are per connection: JUCE's own selection on the window stays as it is. (A
    // window that is gone gives an error event, which readEvents drops.)
    const std::uint32_t mask = enter ? XCB_EVENT_MASK_ENTER_WINDOW : 0;
    m_xcb.changeWindowAttributes (m_connection, window, XCB_CW_EVENT_MASK, &mask);
    m_xcb.flush (m_connection);
}

//==============================================================================
void TaJuceEditorWindowOrder::update (juce::Component& editor)
{
    const auto window = windowOf (editor.getPeer());
    auto entry = findEntry (editor);

    if (entry == m_watched.end())
    {
        if (window == 0)
            return;
        m_watched.push_back ({ &editor, 0 });
        entry = m_watched.end() - 1;
    }

    bool newWindow = false;
    if (entry->window != window)
    {
        if (! connect())
            return;
        if (entry->window != 0)
            selectEnterEvents (entry->window, false);
        entry->window = window;
        if (window != 0)
            selectEnterEvents (window, true);
        newWindow = true;
    }

    // A window opened or clicked moves JUCE's front without the pointer entering the window it
    // rests in: that one comes back to the front.
    if (m_connection != nullptr && countWindows() > 1
        && (newWindow || getFrontDesktopComponent() != m_lastFront.getComponent()))
    {
        bringToFront (findWindowUnderPointer());
        // The round trips read whatever had arrived on the socket with their replies into
        // xcb's queue, and the descriptor tells of none of it: a crossing among it would wait
        // for the next event. Handled now, after the answer, as it may be newer than that.
        readEvents();
        m_lastFront = getFrontDesktopComponent();
    }
    else if (newWindow)
    {
        readEvents();   // (the event mask's flush reads what waits on the socket too)
    }
}

void TaJuceEditorWindowOrder::forget (juce::Component& editor)
{
    auto entry = findEntry (editor);
    if (entry == m_watched.end())
        return;

    const bool deselect = m_connection != nullptr && entry->window != 0;
    if (deselect)
        selectEnterEvents (entry->window, false);
    m_watched.erase (entry);
    if (deselect)
        readEvents();   // (the event mask's flush reads what waits on the socket too)
}

//==============================================================================
void TaJuceEditorWindowOrder::readEvents()
{
    if (m_connection == nullptr)
        return;

    while (auto* event = m_xcb.pollForEvent (m_connection))
    {
        if ((event->response_type & 0x7f) == XCB_ENTER_NOTIFY)
            bringToFront (reinterpret_cast<const xcb_enter_notify_event_t*> (event)->event);
        std::free (event);
    }

    // The server went away: nothing more to watch.
    if (m_xcb.hasError (m_connection) != 0)
    {
        disconnect();
        m_failed = true;
    }
}

//==============================================================================
std::vector<TaJuceEditorWindowOrder::Watched>::iterator TaJuceEditorWindowOrder::findEntry (juce::Component& editor)
{
    return std::find_if (m_watched.begin(), m_watched.end(), [&] (const Watched& w) { return w.editor == &editor; });
}

const TaJuceEditorWindowOrder::Watched* TaJuceEditorWindowOrder::findWatched (std::uint32_t window) const
{
    for (auto& w : m_watched)
        if (window != 0 && w.window == window && w.editor != nullptr)
            return &w;
    return nullptr;
}

int TaJuceEditorWindowOrder::countWindows() const
{
    return (int) std::count_if (m_watched.begin(), m_watched.end(), [] (const Watched& w) { return w.window != 0 && w.editor != nullptr; });
}

std::uint32_t TaJuceEditorWindowOrder::findWindowUnderPointer() const
{
    // From the root down through the windows that hold the pointer (the host's window, the
    // editor's, ...), so that a window covered by another at that spot is not taken.
    std::uint32_t window = m_root;

    for (int depth = 0; depth < 32 && window != 0; ++depth)
    {
        if (findWatched (window) != nullptr)
            return window;

        auto* reply = m_xcb.queryPointerReply (m_connection, m_xcb.queryPointer (m_connection, window), nullptr);
        if (reply == nullptr)
            return 0;
        window = reply->same_screen != 0 ? reply->child : 0;
        std::free (reply);
    }

    return 0;
}

void TaJuceEditorWindowOrder::bringToFront (std::uint32_t window)
{
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return;

    if (auto* w = findWatched (window))
        if (auto* peer = w->editor->getPeer())
            if (&peer->getComponent() != getFrontDesktopComponent())
                peer->handleBroughtToFront();
}

juce::Component* TaJuceEditorWindowOrder::getFrontDesktopComponent()
{
    // As JUCE looks for the window under the mouse: the last visible one, windows that stay on
    // top (pop-ups) aside.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && ! c->isAlwaysOnTop())
            return c;
    return nullptr;
}
