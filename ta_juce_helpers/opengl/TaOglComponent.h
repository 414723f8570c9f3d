#pragma once

#include "ta_juce_helpers/opengl/TaOglComponentUser.h"
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/opengl/TaOglEventLoopWake.h"
#include "ta_juce_helpers/opengl/TaOglFramePacer.h"
#include "ta_juce_helpers/opengl/TaOglFrameSettings.h"
#include "ta_juce_helpers/opengl/TaOglWindowWatch.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLState.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TaJuceFrameBuffer;
class TaJuceOglFont;

/** The single OpenGL surface of an editor.

    It owns a juce::OpenGLContext that draws on JUCE's shared render thread. Each frame it sets
    up the GL state and projection (one unit is one editor pixel, origin at the top left, y
    down), lets the editor draw an underlay, draws an optional background texture, walks its
    drawable children (TaOglChildComponent) and lets the editor draw its debug overlay. It also
    owns what all drawing shares: the render lock, the GL state cache, the registry of uploaded
    textures and the nine texture fonts.

    Frames are drawn on request, at the vertical blanks of its display and never faster than
    the display refreshes (TaOglFramePacer; 60 a second where the rate is unknown): requestFrame
    ("I changed"), animateFor ("I am animating until"), JUCE's repaint of anything in the drawn
    tree (which the surface turns into a request), and a frame that had to be skipped. A surface
    with nothing changed and nothing animating draws no frame. The context is attached to a
    child of the surface that covers it (its canvas), so that JUCE's repaints of the drawn tree
    reach the surface rather than the context.

    Threads and locks:
    - render thread: newOpenGLContextCreated, renderOpenGL and everything they call; a frame
      only try-locks m_renderLock and is skipped (and asked for again) while another thread
      holds it;
    - message thread: construction, setOwner, layout, the pacer's blanks, openGLContextClosing
      (inside JUCE's detach), detachOpenGLContext, destruction;
    - any thread: requestFrame, animateFor;
    - every change to the drawn tree (adding, removing or reordering drawn children, grid
      cells) takes m_renderLock; lock order m_renderLock before m_textureLock.
    - once the process ends (exit()), ticks ask for no more frames, callbacks draw nothing and
      the context is detached before the GL driver's exit code runs, or the render thread stops
      for good at the start or the end of renderOpenGL or newOpenGLContextCreated (TaOglExitGate).
    The context is attached at a blank of the surface's window once the GL driver's first use
    in the process has ended (TaOglExitGate::readyForContext). Where that first use found
    no OpenGL for surfaces (no GLX extension on the X server, no configuration as JUCE's
    context chooses it, no context from the driver), the surface stays without a context for
    its life: nothing of ours or JUCE's makes a GLX call for it, JUCE paints it in software (a
    notice of what was missing: paintWithoutOpenGL), its drawn tree is neither drawn nor
    clicked, and the OpenGL warning box is shown once per process.
*/
class TaOglComponent : public juce::Component,
                       public TaOglComponentUser,
                       public juce::OpenGLRenderer
{
public:
    static constexpr int numFonts = 9;

    TaOglComponent();
    ~TaOglComponent() override;

    /** Links the surface to its editor, then rebuilds the nine fonts (10, 11, 12, 14, 18, 20,
        22, 24 and 28 px) from their metric tables and embedded sheets. */
    void setOwner (TaOglEditorInterface* owner) override;

    /** Under the render lock (blocking): rendering off, then the context is detached (no frame
        runs afterwards). */
    virtual void detachOpenGLContext();

    /** The same for the exit gate as the process ends (message thread). */
    void detachForProcessEnd();

    /** Clears m_renderingEnabled under the render lock, so that no later frame draws (the first
        step of an editor's teardown, before its timer stops and the context is detached). */
    void stopRendering();

    /** Viewport of the surface's size times the rendering scale, and the pixel projection. */
    virtual void setupViewport();
    /** The GL state a frame starts from: viewport and projection, line smoothing, blend
        factors, texture environment, unpack alignment. Run for a new context and, after a
        resize, by the next frame (a viewport change keeps the context and its textures). */
    void setUpContext();
    /** Draws m_backgroundTexture over the whole surface when one is set. */
    virtual void drawBackgroundTexture (juce::uint32 elapsedMs);

    bool registerTextureUser (TaOglComponentUser* user);
    bool unregisterTextureUser (TaOglComponentUser* user);
    /** The number of registered texture users. */
    int getNumTextureUsers() const;

    /** Frame buffers that hold GL objects in the current context register here, so that the
        context's closing releases them. */
    void registerFrameBuffer (TaJuceFrameBuffer* buffer);
    void unregisterFrameBuffer (TaJuceFrameBuffer* buffer);

    /** GL names of an object that went (a texture, a frame buffer's texture and framebuffer;
        0 for none) are deleted on the render thread with the context current: by the next
        frame, or by the context's closing, whichever comes first. Any thread. */
    void deleteGLNamesLater (GLuint textureName, GLuint framebufferName);

    // GL state cache (render thread)
    void applyGLState()         { m_glState.apply(); }
    void setDefaultGLState()    { m_glState.setDefault(); }
    void resetGLState()         { m_glState.reset(); }
    void saveGLState()          { m_glState.save(); }
    void restoreGLState()       { m_glState.restore(); }
    static void setClearColour (juce::Colour c);

    // Both bases have a setColour: the drawing helper's (one colour) and the component's
    // colour-id one.
    using TaOglComponentUser::setColour;
    using juce::Component::setColour;

    /** The GL context of the surface. */
    juce::OpenGLContext& getContext() noexcept      { return m_context; }

    /** True while the surface exists (textures and frame buffers that outlive their surface
        check it before they unregister or delete anything). */
    static bool isLiveSurface (const TaOglComponent* surface);

    /** The font of a slot 0..8, or null. */
    TaJuceOglFont* getFont (int slot) const noexcept;

    /** Frames drawn since construction (frames that returned early do not count). */
    juce::uint64 getNumRenderedFrames() const noexcept { return m_renderedFrames.load(); }

    //==============================================================================
    // Frames on request (any thread: each is an atomic store).

    /** "Something changed": the surface draws a new frame at the next blank. */
    void requestFrame() noexcept                    { m_frameRequested.store (true); }

    /** "Something animates for the next milliseconds": the surface draws a frame at every
        blank the pacer allows until then. A later end replaces an earlier one, never the other
        way round. */
    void animateFor (int milliseconds) noexcept;

    /** True while a frame is asked for and not yet drawn, or an animation's end lies ahead. */
    bool wantsFrame() const noexcept;

    /** The pacer's tick (message thread): triggers a frame when one is wanted and the surface
        draws (rendering on, an editor); true when it did. */
    bool onFrameTick();

    /** A vertical blank of the surface's window (message thread, from the pacer): the first
        after the driver's first use in the process has ended attaches the context
        (TaOglExitGate::readyForContext); each writes the X errors JUCE's connection caught to
        the log (TaJuceXErrorGuard), and ends the
        drawing once the surface's window or its context's window was destroyed under it. */
    void windowBlanked();

    /** True once the surface found no OpenGL at its first blank: it has no context for its
        life and paints a notice in software instead. Any thread. */
    bool isWithoutOpenGL() const noexcept           { return m_withoutOpenGL.load(); }

    /** The notice a surface without OpenGL shows (JUCE's software paint, message thread): what
        was missing, and that the plug-in goes on working, light text on this colour. */
    void paintWithoutOpenGL (juce::Graphics& g);
    static constexpr juce::uint32 withoutOpenGLBackground = 0xff26282b;

    /** The surface's frame pacer (message thread). */
    TaOglFramePacer& getFramePacer() noexcept      { return m_pacer; }

    /** What wakes the message loop for X events that a frame read off JUCE's connection. */
    TaOglEventLoopWake& getEventLoopWake() noexcept { return m_eventLoopWake; }

    /** The monotonic milliseconds that animation ends are measured in. */
    static juce::int64 getFrameClockMs() noexcept;


    /** The surface's "rendering enabled" flag: it reads like an atomic bool, and switching it on
        asks for a frame (frames asked for while it was off were not drawn). */
    class RenderingSwitch
    {
    public:
        explicit RenderingSwitch (TaOglComponent& surface) noexcept : m_surface (surface) {}
        RenderingSwitch& operator= (bool on) noexcept;
        bool load() const noexcept                  { return m_on.load(); }
        operator bool() const noexcept              { return load(); }

    private:
        TaOglComponent& m_surface;
        std::atomic<bool> m_on { false };
        JUCE_DECLARE_NON_COPYABLE (RenderingSwitch)
    };

    /** Settings that drawing code reads on every frame, without touching the settings store. */
    TaOglFrameSettings& getFrameSettings() noexcept { return m_frameSettings; }

    /** Called at the end of every drawn frame on the render thread, with the render lock held
        and the context current (tests read the back buffer here). Set it under the render
        lock; an empty function removes it. */
    void setAfterFrameHook (std::function<void (TaOglComponent&)> hook);

    //==============================================================================
    // juce::Component
    void resized() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    // juce::OpenGLRenderer
    /** A new context: its GL state is set up (setUpContext) and every registered texture is
        marked for upload. */
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    //==============================================================================
    TaOglComponentTexture* m_backgroundTexture = nullptr;
    juce::Time m_lastFrameTime;
    juce::CriticalSection m_textureLock;
    std::vector<TaOglComponentUser*> m_textureUsers;
    std::unique_ptr<TaJuceOglFont> m_fonts[numFonts];
    std::atomic<bool> m_needsViewportReset { false };
    juce::CriticalSection m_renderLock;
    RenderingSwitch m_renderingEnabled { *this };
    juce::OpenGLContext m_context;
    TaOglGLStateCache m_glState;

private:
    /** Detaches the context, the exit gate told before and after (message thread). */
    void detachContext();
    /** Attaches the context once, when the surface is on a window (message thread). */
    void attachContextOnce();
    /** The peer's window or the context's window was destroyed while the context was attached
        (the host destroyed its window before closing the editor, another client destroyed
        ours): rendering off and the context detached, with a log line (message thread). */
    void endDrawingIfTheWindowWent();

    /** The display has no OpenGL for surfaces (message thread, at the first blank): the
        surface stays without a context, shows the notice in software, takes the clicks meant
        for its drawn tree, and the warning box is asked for (once per process). */
    void goWithoutOpenGL (TaOglDriverWarmUp::Availability why);

    /** Deletes the names queued by deleteGLNamesLater (render thread, context current). */
    void deleteQueuedGLNames();

    std::unique_ptr<juce::Component> m_canvas;                  // the context's component
    bool m_contextAttachAsked = false;                          // message thread
    std::atomic<bool> m_withoutOpenGL { false };                // set once, on the message thread
    juce::String m_withoutOpenGLReason;                         // message thread
    std::atomic<bool> m_frameRequested { true };
    std::atomic<juce::int64> m_animateUntilMs { 0 };
    TaOglEventLoopWake m_eventLoopWake { *this };
    TaOglWindowWatch m_windowWatch;
    bool m_windowWent = false;                                  // message thread
    TaOglFramePacer m_pacer { *this };                          // its blanks read the above

    std::vector<TaJuceFrameBuffer*> m_frameBuffers;             // under m_textureLock
    std::vector<GLuint> m_texturesToDelete, m_framebuffersToDelete;   // under m_textureLock
    std::atomic<juce::uint64> m_renderedFrames { 0 };
    TaOglFrameSettings m_frameSettings;
    std::function<void (TaOglComponent&)> m_afterFrameHook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaOglComponent)
};
