#pragma once

// One instance of the plug-in and its editor, hosted the way a plain host does it: no JUCE on
// the host's side (its own Xlib connection and top-level window, the plug-in's interfaces
// called directly: VST2 through fst's AEffect, VST3 through the interfaces JUCE bundles), so
// that the host knows every X request it makes and makes none on a window that is gone.

#include "HostOptions.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tahost
{

/** The host's side of one plug-in editor. Every call on the host's one thread, which is also
    the plug-in's message thread as a Linux host drives it (VST2 effEditIdle, VST3 the run loop
    the host gives the view), and its audio thread (idleFor processes the blocks); the VST3
    parameter calls below say where else they may be made. */
class PlainEditorHost
{
public:
    PlainEditorHost (PluginFormatKind format, std::string pluginPath);
    ~PlainEditorHost();

    /** The host's X connection and a mapped top-level window at the screen's top left, then
        the plug-in loaded, one instance made, prepared (48 kHz, 256 samples) and started. */
    bool open (std::string& error);

    /** The editor opened into the host's window (VST2 effEditOpen, VST3 createView and
        IPlugView::attached), the window sized to it. */
    bool openEditor (std::string& error);

    /** The host's idle work for a while: every 20 ms a block processed, the plug-in's idle
        call (VST2 effEditIdle, VST3 the run loop's descriptors and timers) and the host's own
        X events read and let go. */
    void idleFor (int milliseconds);

    /** The pointer moved across the editor's area (XTest), so that its hover states draw. */
    void movePointerAcrossEditor();

    /** The host destroys its own window (the one that holds the editor), as some hosts do
        when the window manager closes it, and waits until the server has done it. */
    void destroyHostWindow();

    /** The plug-in's windows inside the host's window, outermost first (its editor's window,
        then the windows inside it: the OpenGL context's), as the server has them now. */
    std::vector<unsigned long> findPluginWindows();

    /** VST3: the id of the parameter titled `title` (the plug-in's controller's list, the
        wrapper's "Program" included), or -1. */
    long long findParameter (const std::string& title);

    /** VST3: IEditController::setParamNormalized on the calling thread: the format wants the
        host's UI thread (the one calling idleFor); a check calls it elsewhere on purpose. */
    void setOnController (unsigned int id, double value);

    /** VST3: the value the audio module gets in the next block's input parameter changes (any
        thread). */
    void setForNextBlock (unsigned int id, double value);

    /** VST3: the audio module's state (IComponent::getState), on the calling thread. */
    bool saveState (std::string& state, std::string& error);

    /** VST3: the last value the plug-in's performEdit told the host, per parameter id. */
    std::map<unsigned int, double> getToldValues() const;

    /** The editor closed (VST2 effEditClose, VST3 IPlugView::removed and the view released). */
    void closeEditor();

    /** The instance stopped and deleted (the module stays loaded, as a host's does). */
    void deleteInstance();

    unsigned long getHostWindow() const noexcept;

    PlainEditorHost (const PlainEditorHost&) = delete;
    PlainEditorHost& operator= (const PlainEditorHost&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** Destroys `window` from a connection of its own, as another client does (xdotool's
    windowclose): XDestroyWindow, then that connection's requests answered and closed. */
void destroyWindowAsAnotherClient (unsigned long window);

} // namespace tahost
