// Whether a window manager runs on an X display: asked of an X server of the test's own
// (Xvfb, started here and ended here), which it first leaves bare and then dresses with the
// marks an EWMH window manager sets.

#include <gtest/gtest.h>

#include "ta_juce_helpers/platform/TaJuceDesktopSession.h"
#include "support/PrivateXServer.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace
{
/** A client that sets the marks a window manager leaves on the server. */
class FakeWindowManager
{
public:
    explicit FakeWindowManager (const std::string& display)
        : m_connection (xcb_connect (display.c_str(), nullptr))
    {
        m_root = xcb_setup_roots_iterator (xcb_get_setup (m_connection)).data->root;
    }

    ~FakeWindowManager() { xcb_disconnect (m_connection); }

    bool connected() const { return xcb_connection_has_error (m_connection) == 0; }

    xcb_window_t createWindow()
    {
        const auto w = xcb_generate_id (m_connection);
        xcb_create_window (m_connection, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 1, 1, 0,
                           XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
        return w;
    }

    void destroyWindow (xcb_window_t w)      { xcb_destroy_window (m_connection, w); sync(); }
    xcb_window_t root() const                { return m_root; }

    /** Sets the check property of 'on' to 'target' (interning the atom first). */
    void setCheck (xcb_window_t on, xcb_window_t target)
    {
        xcb_change_property (m_connection, XCB_PROP_MODE_REPLACE, on, atom(), XCB_ATOM_WINDOW, 32, 1, &target);
        sync();
    }

    xcb_atom_t atom()
    {
        const char* name = "_NET_SUPPORTING_WM_CHECK";
        auto* reply = xcb_intern_atom_reply (m_connection, xcb_intern_atom (m_connection, 0, (uint16_t) std::strlen (name), name), nullptr);
        const auto a = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
        std::free (reply);
        return a;
    }

private:
    void sync() { std::free (xcb_get_input_focus_reply (m_connection, xcb_get_input_focus (m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};
} // namespace

TEST (DesktopSession, AWindowManagerIsSeenOnlyWhileItsMarksAreThere)
{
    tatest::PrivateXServer server;
    ASSERT_TRUE (server.display().has_value()) << "Xvfb did not start (bash tools/setup_deps.sh installs it)";
    const auto display = juce::String (*server.display());

    // A bare server: no window manager ever ran, the atom does not even exist.
    EXPECT_FALSE (ta::isWindowManagerRunning (display));

    FakeWindowManager wm (*server.display());
    ASSERT_TRUE (wm.connected());

    // The atom exists, but no window carries it.
    EXPECT_NE (wm.atom(), (xcb_atom_t) XCB_ATOM_NONE);
    EXPECT_FALSE (ta::isWindowManagerRunning (display));

    // The root names a window that does not name itself.
    const auto check = wm.createWindow();
    wm.setCheck (wm.root(), check);
    EXPECT_FALSE (ta::isWindowManagerRunning (display));

    // The marks of a running window manager.
    wm.setCheck (check, check);
    EXPECT_TRUE (ta::isWindowManagerRunning (display));

    // Its window names another one.
    const auto other = wm.createWindow();
    wm.setCheck (check, other);
    EXPECT_FALSE (ta::isWindowManagerRunning (display));
    wm.setCheck (check, check);
    EXPECT_TRUE (ta::isWindowManagerRunning (display));

    // The window manager died: its window is gone, the root still names it.
    wm.destroyWindow (check);
    EXPECT_FALSE (ta::isWindowManagerRunning (display));
}

TEST (DesktopSession, NoDisplayMeansNoWindowManager)
{
    EXPECT_FALSE (ta::isWindowManagerRunning (":65000"));      // nobody serves it
    EXPECT_FALSE (ta::isWindowManagerRunning ("not a display"));

    // Empty means $DISPLAY; without one there is nothing to ask.
    const char* saved = std::getenv ("DISPLAY");
    const std::optional<std::string> previous = saved != nullptr ? std::optional<std::string> (saved) : std::nullopt;
    ::unsetenv ("DISPLAY");
    EXPECT_FALSE (ta::isWindowManagerRunning());
    ::setenv ("DISPLAY", "", 1);
    EXPECT_FALSE (ta::isWindowManagerRunning());

    if (previous)
        ::setenv ("DISPLAY", previous->c_str(), 1);
    else
        ::unsetenv ("DISPLAY");
}
