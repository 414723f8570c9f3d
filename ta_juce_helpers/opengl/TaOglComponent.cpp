#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/core/TaJuceProcessEnd.h"

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/TaOglDriverCheck.h"
#include "ta_juce_helpers/opengl/TaOglDesktopMaker.h"
#include "ta_juce_helpers/opengl/TaOglExitGate.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "ta_juce_helpers/opengl/textures/TaJuceFrameBuffer.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"
#include "ta_juce_helpers/platform/TaJuceWindowManagerAtoms.h"
#include "ta_juce_helpers/platform/TaJuceXErrorGuard.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <algorithm>
#include <mutex>
#include <set>

using namespace juce::gl;

namespace
{
struct FontSlot
{
    const char* resourceName;
    const TaJuceOglFontMetrics* metrics;
};

const FontSlot fontSlots[TaOglComponent::numFonts] = {
    { "FONT_FontText10_png", &fontMetrics10 }, { "FONT_FontText11_png", &fontMetrics11 },
    { "FONT_FontText12_png", &fontMetrics12 }, { "FONT_FontText14_png", &fontMetrics14 },
    { "FONT_FontText18_png", &fontMetrics18 }, { "FONT_FontText20_png", &fontMetrics20 },
    { "FONT_FontText22_png", &fontMetrics22 }, { "FONT_FontText24_png", &fontMetrics24 },
    { "FONT_FontText28_png", &fontMetrics28 },
};
}

namespace
{
/** The surfaces that exist: a frame (an animation asking for its next one) looks its surface
    up here. */
struct LiveSurfaces
{
    std::mutex lock;
    std::set<const TaOglComponent*> surfaces;
};

LiveSurfaces& liveSurfaces()
{
    static LiveSurfaces live;
    return live;
}

/** The child that the context is attached to: it covers the surface, takes no mouse and no
    keyboard focus, and draws nothing itself (the context's window shows the frames). */
class Canvas final : public juce::Component
{
public:
    Canvas()
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
    }

    bool hitTest (int, int) override    { return false; }
};

/** Takes JUCE's repaints of the surface and its drawn tree: each becomes a request for a frame
    at the pacer's next tick, and goes no further up (nothing of the tree is painted in
    software). A software paint of the surface reaches only the canvas (JUCE's context keeps
    its viewport in step there). */
class FrameRequestingImage final : public juce::CachedComponentImage
{
public:
    FrameRequestingImage (TaOglComponent& surface, juce::Component& canvas) : m_surface (surface), m_canvas (canvas) {}

    void paint (juce::Graphics& g) override
    {
        if (m_surface.isWithoutOpenGL())
            return m_surface.paintWithoutOpenGL (g);

        if (auto* image = m_canvas.getCachedComponentImage())
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (m_canvas.getPosition());
            image->paint (g);
        }
    }

    bool invalidateAll() override                           { m_surface.requestFrame(); return false; }
    bool invalidate (const juce::Rectangle<int>&) override  { m_surface.requestFrame(); return false; }
    // JUCE lets the resources of the drawn tree go before it hides the surface, takes it off
    // its window or deletes it, and this image's before the canvas's: the context is going.
    void releaseResources() override                        { TaOglExitGate::contextGoing (m_surface, false); }

private:
    TaOglComponent& m_surface;
    juce::Component& m_canvas;
};
}

TaOglComponent::TaOglComponent()
    : m_lastFrameTime (juce::Time::getCurrentTime())
{
    {
        auto& live = liveSurfaces();
        const std::lock_guard<std::mutex> lock (live.lock);
        live.surfaces.insert (this);
    }

    m_canvas = std::make_unique<Canvas>();
    addAndMakeVisible (*m_canvas);
    setCachedComponentImage (new FrameRequestingImage (*this, *m_canvas));

    // Frames on request only: the pacer's ticks trigger them. The context is attached at the
    // window's first blank (attachContextOnce).
    m_context.setRenderer (this);
    m_context.setComponentPaintingEnabled (false);
    m_context.setContinuousRepainting (false);
    TaOglExitGate::surfaceMade (*this);
    TaOglDesktopMaker::makeDesktop();                // JUCE's desktop, made again after JUCE's shutdown
    TaJuceWindowManagerAtoms::makeSureTheyExist();   // before the editor's window: a bare X server's too
    TaJuceXErrorGuard::guardJucesDisplay();          // JUCE's display made by now: no error of the window reaches the host
}

TaOglComponent::~TaOglComponent()
{
    {
        const juce::ScopedLock lock (m_renderLock);
        m_renderingEnabled = false;
        detachContext();
    }
    setCachedComponentImage (nullptr);

    for (int i = numFonts; --i >= 0;)
        m_fonts[i].reset();

    {
        const juce::ScopedLock lock (m_textureLock);
        m_textureUsers.clear();
        m_frameBuffers.clear();
    }

    TaOglExitGate::surfaceGoing (*this);

    auto& live = liveSurfaces();
    const std::lock_guard<std::mutex> lock (live.lock);
    live.surfaces.erase (this);
}

bool TaOglComponent::isLiveSurface (const TaOglComponent* surface)
{
    auto& live = liveSurfaces();
    const std::lock_guard<std::mutex> lock (live.lock);
    return surface != nullptr && live.surfaces.count (surface) != 0;
}

void TaOglComponent::setOwner (TaOglEditorInterface* owner)
{
    TaOglComponentUser::setOwner (owner);

    // The fonts are replaced under the render lock, so no frame draws with a deleted one.
    const juce::ScopedLock lock (m_renderLock);
    for (int i = 0; i < numFonts; ++i)
    {
        m_fonts[i].reset();
        m_fonts[i] = std::make_unique<TaJuceOglFont>();
        m_fonts[i]->load (fontSlots[i].resourceName, fontSlots[i].metrics, this);
    }
}

TaJuceOglFont* TaOglComponent::getFont (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, numFonts) ? m_fonts[slot].get() : nullptr;
}

void TaOglComponent::detachOpenGLContext()
{
    const juce::ScopedLock lock (m_renderLock);
    m_renderingEnabled = false;
    detachContext();
}

void TaOglComponent::detachForProcessEnd()
{
    const juce::ScopedLock lock (m_renderLock);
    m_renderingEnabled = false;
    detachContext();
}

void TaOglComponent::detachContext()
{
    m_contextAttachAsked = true;        // never attached after this
    TaOglExitGate::contextGoing (*this, true);
    m_context.detach();
    TaOglExitGate::contextGone (*this);
}

void TaOglComponent::parentHierarchyChanged()
{
    // On a window now (the editor shown in its host's window): the driver's first use in the
    // process, if it is due, begins on a thread of its own; the context is attached at a blank
    // of the window once it has ended. The desktop's default look and feel is made first, if
    // no component has asked for it yet: making a look and feel writes JUCE's font look-up,
    // which JUCE's render thread reads as it draws text.
    if (! m_contextAttachAsked && getPeer() != nullptr)
    {
        juce::Desktop::getInstance().getDefaultLookAndFeel();
        TaOglExitGate::surfaceOnWindow (*this);
    }
}

void TaOglComponent::windowBlanked()
{
    TaJuceXErrorGuard::logCaughtErrors();
    endDrawingIfTheWindowWent();
    attachContextOnce();
}

void TaOglComponent::endDrawingIfTheWindowWent()
{
    // Once the process ends, the connection's lock may be held for good: nothing is asked then.
    if (m_windowWent || ! m_context.isAttached() || TaOglExitGate::isClosed() || ! m_windowWatch.isWindowGone (getPeer()))
        return;

    m_windowWent = true;
    juce::Logger::writeToLog ("WARNING: OpenGL: the editor's window (0x" + juce::String::toHexString ((juce::int64) m_windowWatch.getGoneWindow())
                              + ") was destroyed while the editor was open (by its host or another program): its drawing ends");

    // The render thread asks for no frame on it any more; what JUCE still sends for the window
    // that is gone fails on JUCE's connection, which keeps the errors from the host.
    const juce::ScopedLock lock (m_renderLock);
    m_renderingEnabled = false;
    detachContext();
}

void TaOglComponent::attachContextOnce()
{
    if (m_contextAttachAsked || getPeer() == nullptr)
        return;

    // On a window now: the driver's first use comes before the context's (the process end's
    // handler is registered after what the driver registers).
    switch (TaOglExitGate::readyForContext())
    {
        case TaOglExitGate::Readiness::notYet:
            return;     // a later blank
        case TaOglExitGate::Readiness::ready:
        {
            // JUCE's render thread starts with the first context: never once the process ends.
            m_contextAttachAsked = true;
            const TaJuceProcessEnd::ThreadStart start;
            if (! start.isAllowed() || TaOglExitGate::isClosed())
                return;
            TaOglExitGate::contextAttaching (*this);
            m_context.attachTo (*m_canvas);
            return;
        }
        case TaOglExitGate::Readiness::unavailable:
            m_contextAttachAsked = true;
            goWithoutOpenGL (TaOglExitGate::getOpenGLAvailability());
            return;
        case TaOglExitGate::Readiness::never:
            m_contextAttachAsked = true;
            return;
    }
}

//==============================================================================
void TaOglComponent::goWithoutOpenGL (TaOglDriverWarmUp::Availability why)
{
    m_withoutOpenGLReason = TaOglDriverWarmUp::describe (why);
    m_withoutOpenGL = true;

    // The drawn tree stays, unseen: a click on it would change what nobody sees.
    setInterceptsMouseClicks (true, false);

    // JUCE's repaints of the surface stop at its cached image (they ask for frames): the
    // notice is painted through the window.
    if (auto* peer = getPeer())
        peer->repaint (peer->getComponent().getLocalArea (this, getLocalBounds()));

    // Posted: this runs inside a blank of the window.
    juce::MessageManager::callAsync ([] { TaOglDriverCheck::showOpenGLWarningOnce(); });
}

void TaOglComponent::paintWithoutOpenGL (juce::Graphics& g)
{
    g.fillAll (juce::Colour (withoutOpenGLBackground));

    auto area = getLocalBounds().reduced (16);
    const int lineHeight = 20;
    area = area.withSizeKeepingCentre (area.getWidth(), juce::jmin (area.getHeight(), 5 * lineHeight));

    g.setColour (juce::Colour (0xfff0f0f0));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawFittedText ("This editor needs OpenGL to draw", area.removeFromTop (lineHeight), juce::Justification::centred, 1);

    g.setColour (juce::Colour (0xffc8c8c8));
    g.setFont (juce::Font (14.0f));
    const auto reason = m_withoutOpenGLReason.isEmpty() ? juce::String ("OpenGL is not available")
                                                        : m_withoutOpenGLReason.substring (0, 1).toUpperCase()
                                                              + m_withoutOpenGLReason.substring (1);
    g.drawFittedText (reason + ".", area.removeFromTop (2 * lineHeight), juce::Justification::centred, 2);
    g.drawFittedText ("The plug-in processes audio as usual.", area.removeFromTop (lineHeight),
                      juce::Justification::centred, 1);
}

void TaOglComponent::stopRendering()
{
    const juce::ScopedLock lock (m_renderLock);
    m_renderingEnabled = false;
}

void TaOglComponent::resized()
{
    // JUCE detaches a context whose component has no size.
    if (getLocalBounds().isEmpty())
        TaOglExitGate::contextGoing (*this, false);
    m_canvas->setBounds (getLocalBounds());
}

//==============================================================================
TaOglComponent::RenderingSwitch& TaOglComponent::RenderingSwitch::operator= (bool on) noexcept
{
    m_on.store (on);
    if (on)
        m_surface.requestFrame();
    return *this;
}

juce::int64 TaOglComponent::getFrameClockMs() noexcept
{
    return (juce::int64) juce::Time::getMillisecondCounterHiRes();
}

void TaOglComponent::animateFor (int milliseconds) noexcept
{
    const auto end = getFrameClockMs() + juce::jmax (0, milliseconds);
    auto current = m_animateUntilMs.load();
    while (end > current && ! m_animateUntilMs.compare_exchange_weak (current, end))
    {
    }
}

bool TaOglComponent::wantsFrame() const noexcept
{
    return m_frameRequested.load() || m_animateUntilMs.load() > getFrameClockMs();
}

bool TaOglComponent::onFrameTick()
{
    // A surface that draws nothing yet (rendering off, no editor) drops the requests: turning
    // rendering on asks for a frame again. Once the process ends, nothing draws any more.
    if (! m_renderingEnabled.load() || m_editor.get() == nullptr || TaOglExitGate::isClosed())
    {
        m_frameRequested = false;
        return false;
    }

    const bool requested = m_frameRequested.exchange (false);
    if (! requested && m_animateUntilMs.load() <= getFrameClockMs())
        return false;

    m_context.triggerRepaint();
    return true;
}

void TaOglComponent::setAfterFrameHook (std::function<void (TaOglComponent&)> hook)
{
    const juce::ScopedLock lock (m_renderLock);
    m_afterFrameHook = std::move (hook);
}

//==============================================================================
bool TaOglComponent::registerTextureUser (TaOglComponentUser* user)
{
    if (user == nullptr)
        return false;

    const juce::ScopedLock lock (m_textureLock);
    if (std::find (m_textureUsers.begin(), m_textureUsers.end(), user) != m_textureUsers.end())
        return false;
    m_textureUsers.push_back (user);
    return true;
}

bool TaOglComponent::unregisterTextureUser (TaOglComponentUser* user)
{
    if (user == nullptr)
        return false;

    const juce::ScopedLock lock (m_textureLock);
    const auto it = std::find (m_textureUsers.begin(), m_textureUsers.end(), user);
    if (it == m_textureUsers.end())
        return false;
    m_textureUsers.erase (it);
    return true;
}

int TaOglComponent::getNumTextureUsers() const
{
    const juce::ScopedLock lock (m_textureLock);
    return (int) m_textureUsers.size();
}

void TaOglComponent::registerFrameBuffer (TaJuceFrameBuffer* buffer)
{
    const juce::ScopedLock lock (m_textureLock);
    if (buffer != nullptr && std::find (m_frameBuffers.begin(), m_frameBuffers.end(), buffer) == m_frameBuffers.end())
        m_frameBuffers.push_back (buffer);
}

void TaOglComponent::unregisterFrameBuffer (TaJuceFrameBuffer* buffer)
{
    const juce::ScopedLock lock (m_textureLock);
    m_frameBuffers.erase (std::remove (m_frameBuffers.begin(), m_frameBuffers.end(), buffer), m_frameBuffers.end());
}

void TaOglComponent::deleteGLNamesLater (GLuint textureName, GLuint framebufferName)
{
    if (textureName == 0 && framebufferName == 0)
        return;
    {
        const juce::ScopedLock lock (m_textureLock);
        if (textureName != 0)
            m_texturesToDelete.push_back (textureName);
        if (framebufferName != 0)
            m_framebuffersToDelete.push_back (framebufferName);
    }
    requestFrame();   // a frame soon deletes them, also on an idle surface
}

void TaOglComponent::deleteQueuedGLNames()
{
    std::vector<GLuint> textures, framebuffers;
    {
        const juce::ScopedLock lock (m_textureLock);
        textures.swap (m_texturesToDelete);
        framebuffers.swap (m_framebuffersToDelete);
    }
    if (! textures.empty())
        TaOglGL::glDeleteTextures ((GLsizei) textures.size(), textures.data());
    if (! framebuffers.empty())
        TaOglGL::glDeleteFramebuffers ((GLsizei) framebuffers.size(), framebuffers.data());
}

void TaOglComponent::setClearColour (juce::Colour c)
{
    TaOglGL::glClearColor (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha());
}

//==============================================================================
void TaOglComponent::setupViewport()
{
    const int w = getWidth(), h = getHeight();
    const double scale = m_context.getRenderingScale();

    TaOglGL::glViewport (0, 0, juce::roundToInt (w * scale), juce::roundToInt (h * scale));
    TaOglGL::glMatrixMode (GL_PROJECTION);
    TaOglGL::glLoadIdentity();

    if (w != 0 && h != 0)
    {
        const GLfloat pixels[16] = { 2.0f / (float) w, 0.0f, 0.0f, 0.0f,
                                     0.0f, -2.0f / (float) h, 0.0f, 0.0f,
                                     0.0f, 0.0f, 1.0f, 0.0f,
                                     -1.0f, 1.0f, 0.0f, 1.0f };
        TaOglGL::glLoadMatrixf (pixels);
        TaOglGL::glTranslatef ((float) -getX(), (float) -getY(), 0.0f);
    }

    TaOglGL::glMatrixMode (GL_MODELVIEW);
}

void TaOglComponent::newOpenGLContextCreated()
{
    const TaOglExitGate::Callback callback (*this, true);
    if (callback.skips())
        return;

    static std::atomic<bool> profileChecked { false };
    if (! profileChecked.exchange (true))
        TaOglDriverCheck::checkCompatibilityProfile();
    m_eventLoopWake.contextCreated();
    m_windowWatch.noteContextWindow();

    setUpContext();

    const juce::ScopedLock lock (m_textureLock);
    for (auto* user : m_textureUsers)
        user->m_needsGLRecreate = true;
}

void TaOglComponent::setUpContext()
{
    setupViewport();
    TaOglGL::glMatrixMode (GL_MODELVIEW);
    TaOglGL::glLoadIdentity();
    TaOglGL::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    TaOglGL::glEnable (GL_LINE_SMOOTH);
    m_glState.wanted.blendSrc = GL_SRC_ALPHA;
    m_glState.wanted.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    TaOglGL::glHint (GL_LINE_SMOOTH_HINT, GL_NICEST);
    TaOglGL::glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    TaOglGL::glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
}

void TaOglComponent::drawBackgroundTexture (juce::uint32)
{
    if (m_backgroundTexture == nullptr)
        return;

    m_backgroundTexture->bind (this);
    if (m_backgroundTexture->textureId != 0)
        m_backgroundTexture->draw ({ 0, 0, getWidth(), getHeight() });
}

void TaOglComponent::renderOpenGL()
{
    // First: once the process ends, a frame draws nothing (or the render thread stops here or
    // at the end of this frame, after the render lock below has been let go).
    const TaOglExitGate::Callback callback (*this);
    if (callback.skips())
        return;

    deleteQueuedGLNames();

    auto* editor = m_editor.get();
    if (! m_renderingEnabled.load() || editor == nullptr)
        return;

    const juce::ScopedTryLock lock (m_renderLock);
    if (! lock.isLocked())
    {
        // A GUI refresh or the teardown holds the lock: this frame is skipped, and asked for
        // again at the next tick (what the other thread changes must be drawn).
        requestFrame();
        return;
    }

    // This frame draws everything: requests made before it are answered (those made while it
    // draws, such as an animation's next frame, stay for the next tick).
    m_frameRequested = false;

    auto* processor = editor->getProcessor();
    const TaJuceProfilerScope profile (processor != nullptr ? processor->profiler.getItem (TaJuceProfiler::editorRenderItem)
                                                            : nullptr);
    const auto now = juce::Time::getCurrentTime();

    if (! editor->isEditorTimerRunning())
        editor->startEditorTimer();

    if (m_needsViewportReset.exchange (false))
        setUpContext();

    resetGLState();
    TaOglGL::glLoadIdentity();
    editor->renderUnderlay();

    const auto elapsedMs = (juce::uint32) (juce::int64) ((now - m_lastFrameTime).inSeconds() * 1000.0);
    drawBackgroundTexture (elapsedMs);

    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* child = dynamic_cast<TaOglChildComponent*> (getChildComponent (i)))
            child->renderOglTree (elapsedMs);

    setDefaultGLState();
    TaOglGL::glLoadIdentity();
    editor->renderDebugOverlay();

    m_lastFrameTime = now;
    ++m_renderedFrames;

    if (m_afterFrameHook)
        m_afterFrameHook (*this);
}

void TaOglComponent::openGLContextClosing()
{
    // JUCE destroys the context's window itself after this: not one that went under us.
    m_windowWatch.forgetContextWindow();

    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* child = dynamic_cast<TaOglChildComponent*> (getChildComponent (i)))
            child->glContextClosingTree();

    {
        // Under the lock: a texture or frame buffer that goes meanwhile waits in its destructor.
        const juce::ScopedLock lock (m_textureLock);
        for (auto* user : m_textureUsers)
            if (auto* texture = dynamic_cast<TaOglComponentTexture*> (user))
                texture->deleteTexture();
        m_textureUsers.clear();

        for (auto* buffer : m_frameBuffers)
            buffer->releaseGLObjects();
        m_frameBuffers.clear();
    }
    deleteQueuedGLNames();
}
