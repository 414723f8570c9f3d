#include "ta_juce_helpers/opengl/TaOglChildComponent.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

namespace
{
std::atomic<int> oglChildComponentCount { 0 };
}

TaOglChildComponent::TaOglChildComponent (const juce::String& componentName)
    : juce::Component (componentName)
{
    // juce::Component is a virtual base: the most derived class constructs it, so the name is
    // set here as well.
    if (componentName.isNotEmpty())
        setName (componentName);
    // The listener below fires only on changes, so the initial visibility is copied here.
    m_visibleForFrames = isVisible();
    // Listens to itself, so every change of visibility updates the copy that frames read.
    addComponentListener (this);
    ++oglChildComponentCount;
}

TaOglChildComponent::~TaOglChildComponent()
{
    // Leaves the shared poller first, so that it is not asked about this component during or after
    // destruction.
    setPolledForContent (false);
    removeComponentListener (this);
    --oglChildComponentCount;
}

void TaOglChildComponent::setPolledForContent (bool shouldBePolled)
{
    // Nothing happens when the state already matches, so a repeated call neither adds this
    // component twice nor removes it from a poller it never joined.
    if (shouldBePolled == (m_poller != nullptr))
        return;

    if (shouldBePolled)
    {
        // Every holder of a juce::SharedResourcePointer shares one poller, which lives as long as
        // any holder does.
        m_poller = std::make_unique<juce::SharedResourcePointer<TaOglContentPoller>>();
        (*m_poller)->add (this);
    }
    else
    {
        (*m_poller)->remove (this);
        // Drops this component's hold on the shared poller, after it has left the poller.
        m_poller.reset();
    }
}

void TaOglChildComponent::componentVisibilityChanged (juce::Component&)
{
    m_visibleForFrames.store (isVisible(), std::memory_order_relaxed);
}

int TaOglChildComponent::getNumLiveComponents() noexcept
{
    return oglChildComponentCount.load();
}

void TaOglChildComponent::renderOglTree (juce::uint32 elapsedMs)
{
    // Without a surface the component has no owner, so neither it nor its children draw.
    auto* surface = m_oglComponent.get();
    if (surface == nullptr)
        return;

    surface->setDefaultGLState();
    // The push and the pop below bracket the translation, so offsets nest: a child at (10, 5)
    // inside a parent at (100, 20) draws at (110, 25), and the parent's matrix is back afterwards.
    TaOglGL::glPushMatrix();
    TaOglGL::glTranslatef ((float) getX(), (float) getY(), 0.0f);

    // A hidden component skips its own drawing and all its children, but the matrix is still
    // popped.
    if (isVisibleForFrames())
    {
        // m_busy is true only while this component's own hooks run, not while its children draw.
        m_busy = true;
        paintOgl (elapsedMs);
        m_busy = false;

        const int n = getNumChildComponents();
        // Children draw in index order, so later ones cover earlier ones; a failed cast skips a
        // plain juce::Component with all its descendants.
        for (int i = 0; i < n; ++i)
            if (auto* drawn = dynamic_cast<TaOglChildComponent*> (getChildComponent (i)))
                if (drawn->isVisibleForFrames())
                    drawn->renderOglTree (elapsedMs);

        m_busy = true;
        paintOglOverChildren();
        m_busy = false;
    }

    TaOglGL::glPopMatrix();
}

void TaOglChildComponent::glContextClosingTree()
{
    if (m_oglComponent.get() == nullptr)
        return;

    glContextClosing();

    // Grandchildren are not reached by this call.
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* drawn = dynamic_cast<TaOglChildComponent*> (getChildComponent (i)))
            drawn->glContextClosing();
}

void TaOglChildComponent::paintOgl (juce::uint32) {}
void TaOglChildComponent::paintOglOverChildren() {}
void TaOglChildComponent::glContextClosing() {}

juce::String TaOglChildComponent::getTypeName()
{
    return "TYPE NAME NOT SET";
}

juce::Rectangle<int> TaOglChildComponent::getLocalBoundsAtOrigin() const
{
    return { 0, 0, getWidth(), getHeight() };
}

void TaOglChildComponent::drawPulsingFrame()
{
    const auto bounds = getLocalBoundsAtOrigin();
    setColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 128, (juce::uint8) 255, (juce::uint8) 200));
    drawRectOutline (bounds);

    // The low eight bits of the address set the phase of each instance, and t % 1000 gives a
    // one-second period. With b = 128 and t % 1000 = 700, x = 1.202 wraps to 0.202, and v = (0.101
    // + 0.25) * 255 = 89.
    const auto b = (double) (reinterpret_cast<std::uintptr_t> (this) & 0xff);
    const auto t = juce::Time::getCurrentTime().toMilliseconds();
    double x = b / 255.0 + (double) (t % 1000) * 0.001;
    if (x > 1.0)
        x -= 1.0;

    // x stays within 0 .. 1, so v runs from 63 to 191.
    const auto v = (juce::uint8) (int) ((x * 0.5 + 0.25) * 255.0);
    setColour (juce::Colour (v, (juce::uint8) 0, v, (juce::uint8) 50));
    // The fill is inset by one pixel inside the outline; jmax keeps the size at zero for
    // components narrower or lower than two pixels.
    fillRect ({ 1, 1, juce::jmax (bounds.getWidth() - 2, 0), juce::jmax (bounds.getHeight() - 2, 0) });

    requestFrame();   // it pulses with the clock for as long as it is drawn
}

bool isVisibleForFrames (const juce::Component& c) noexcept
{
    if (auto* drawn = dynamic_cast<const TaOglChildComponent*> (&c))
        return drawn->isVisibleForFrames();
    return c.isVisible();
}

juce::Component* getComponentAtIgnoringVisibility (juce::Component* c, juce::Point<int> p)
{
    if (c == nullptr)
        return nullptr;

    // The unsigned casts turn negative coordinates into huge values, so one comparison per axis
    // rejects both sides.
    if ((unsigned) p.x >= (unsigned) c->getWidth() || (unsigned) p.y >= (unsigned) c->getHeight() || ! c->hitTest (p.x, p.y))
        return nullptr;

    // Children are searched from the last index down, so the child drawn on top wins; each gets p
    // in its own coordinates, and c answers when no child claims p.
    for (int i = c->getNumChildComponents(); --i >= 0;)
    {
        auto* child = c->getChildComponent (i);
        if (auto* found = getComponentAtIgnoringVisibility (child, child->getLocalPoint (c, p)))
            return found;
    }
    return c;
}
