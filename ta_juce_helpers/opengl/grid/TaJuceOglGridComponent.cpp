/*
 * Puts the grid's layout and gliding into an OpenGL surface. Each edit of cells, decorations or
 * background runs between beginEdit and endEdit, which take the surface's render lock and then
 * gridLock, and gives OpenGL content the grid's owner. On the render thread paintOgl, under
 * gridLock, advances the glide by the frame's elapsed time. It then draws the background tree and
 * the decorations, restoring the surface's default GL state after each, and the cell outlines when
 * asked.
 */
#include "ta_juce_helpers/opengl/grid/TaJuceOglGridComponent.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

using namespace juce::gl;

TaJuceOglGridComponent::TaJuceOglGridComponent()
    : TaOglChildComponent (juce::String())
{
}

TaJuceOglGridComponent::~TaJuceOglGridComponent()
{
    // Runs while this class's members, gridLock and the edit stack among them, still exist.
    clearAllCells();
}

void TaJuceOglGridComponent::beginEdit()
{
    // The render lock first, as frames take it; a grid whose surface went (or that has none)
    // is drawn by no frame.
    auto* surface = m_oglComponent.get();
    // A surface that is no longer live is treated as none, so its lock is never touched.
    if (surface != nullptr && ! TaOglComponent::isLiveSurface (surface))
        surface = nullptr;
    if (surface != nullptr)
        surface->m_renderLock.enter();
    // Pushed even when null so each endEdit pops the entry of its own beginEdit, nested edits
    // included, and releases the lock that was taken even if the surface changed meanwhile.
    m_editSurfaces.push_back (surface);
    gridLock.enter();
}

void TaJuceOglGridComponent::endEdit()
{
    // Released in the reverse order of beginEdit.
    gridLock.exit();
    auto* surface = m_editSurfaces.back();
    m_editSurfaces.pop_back();
    if (surface != nullptr)
        surface->m_renderLock.exit();
}

void TaJuceOglGridComponent::glidingStarted()
{
    // Restarting the clock makes the first frame of the glide take no step; the request starts the
    // frames that carry it on.
    m_glideClock.restart();
    requestFrame();
}

void TaJuceOglGridComponent::giveOwner (juce::Component* content)
{
    // Only OpenGL children take an owner; other components and null pass through untouched.
    if (auto* drawn = dynamic_cast<TaOglChildComponent*> (content))
        drawn->setOwner (m_editor.get());
}

void TaJuceOglGridComponent::setOwner (TaOglEditorInterface* owner)
{
    // Set first, so m_editor already holds the new owner when the children below read it.
    TaOglComponentUser::setOwner (owner);

    const ScopedEdit edit (*this);
    giveOwner (background);
    for (auto& row : m_cells)
        for (auto& cell : row)
        {
            giveOwner (cell.component);
            giveOwner (cell.decoration);
        }
}

bool TaJuceOglGridComponent::setCellComponent (int col, int row, juce::Component* component)
{
    const ScopedEdit edit (*this);
    const bool result = TaJuceGridComponent::setCellComponent (col, row, component);
    // Content the base class refused gets no owner.
    if (result)
        giveOwner (component);
    return result;
}

void TaJuceOglGridComponent::setCellDecoration (int col, int row, juce::Component* decoration, bool owned, bool visible)
{
    const ScopedEdit edit (*this);
    TaJuceGridComponent::setCellDecoration (col, row, decoration, owned, visible);
    // The decoration gets an owner only when the cell exists.
    if (getCell (col, row) != nullptr)
        giveOwner (decoration);
}

void TaJuceOglGridComponent::setBackground (juce::Component* newBackground, bool owned, bool visible)
{
    const ScopedEdit edit (*this);
    TaJuceGridComponent::setBackground (newBackground, owned, visible);
    giveOwner (newBackground);
}

//==============================================================================
void TaJuceOglGridComponent::paintBackgroundTree (juce::Component* content, juce::uint32 elapsedMs)
{
    TaOglGL::glPushMatrix();
    // Each level translates by its own position, so the matrix stack adds up parent offsets;
    // components that are not OpenGL children are still walked so their OpenGL descendants draw.
    TaOglGL::glTranslatef ((float) content->getX(), (float) content->getY(), 0.0f);
    if (auto* drawn = dynamic_cast<TaOglChildComponent*> (content))
        drawn->paintOgl (elapsedMs);
    for (int i = 0; i < content->getNumChildComponents(); ++i)
        if (auto* child = content->getChildComponent (i))
            paintBackgroundTree (child, elapsedMs);
    TaOglGL::glPopMatrix();
}

void TaJuceOglGridComponent::paintOgl (juce::uint32 elapsedMs)
{
    auto* surface = m_oglComponent.get();
    const juce::ScopedLock lock (gridLock);

    stepAnimations (m_glideClock.advance (elapsedMs));
    // Frames keep being asked for while any content is still gliding.
    if (animationPending)
        requestFrame();   // still gliding

    if (background != nullptr && ::isVisibleForFrames (*background))
    {
        paintBackgroundTree (background, elapsedMs);
        // Undoes GL state the background may have changed before the decorations draw.
        if (surface != nullptr)
            surface->setDefaultGLState();
    }

    for (auto& row : m_cells)
        for (auto& cell : row)
            if (auto* decoration = dynamic_cast<TaOglChildComponent*> (cell.decoration))
                if (decoration->isVisibleForFrames())
                {
                    TaOglGL::glPushMatrix();
                    TaOglGL::glTranslatef ((float) decoration->getX(), (float) decoration->getY(), 0.0f);
                    decoration->paintOgl (elapsedMs);
                    TaOglGL::glPopMatrix();
                    if (surface != nullptr)
                        surface->setDefaultGLState();
                }

    if (showOutlines)
        paintOutlines();
}

void TaJuceOglGridComponent::paintOutlines()
{
    setCapability (GL_BLEND, true);
    setCapability (GL_TEXTURE_2D, false);

    const auto local = getLocalBoundsAtOrigin();
    const bool secondHalf = juce::Time::getCurrentTime().toMilliseconds() % 1000 >= 500;
    bool anyOutside = false;

    for (int r = 0; r < getNumRows(); ++r)
        for (int c = 0; c < getNumColumns(); ++c)
        {
            // A cell hidden under another cell's span is not outlined.
            if (isCoveredBySpan (c, r))
                continue;

            const auto area = getOutlineRect (c, r);
            const bool fixed = m_rows[(size_t) r].fixed || m_columns[(size_t) c].fixed;
            const bool outside = ! local.contains (area);
            anyOutside = anyOutside || outside;

            // Fixed rows or columns put 200 in the otherwise zero channel, and the parity of r + c
            // alternates the two colours like a checkerboard.
            const juce::uint8 raised = fixed ? 200 : 0;
            // Cells reaching outside the local bounds blink: alpha 128 in the second half of each
            // wall-clock second, 64 otherwise.
            const auto alpha = (juce::uint8) (outside && secondHalf ? 128 : 64);
            const auto colour = ((r + c) % 2 != 0) ? juce::Colour ((juce::uint8) 255, raised, (juce::uint8) 255, alpha)
                                                   : juce::Colour (raised, (juce::uint8) 255, (juce::uint8) 255, alpha);
            // Inset by one pixel on each side so neighbours stay apart; sizes under 2 clamp to 0.
            fillRectColour ({ area.getX() + 1, area.getY() + 1, juce::jmax (area.getWidth() - 2, 0),
                              juce::jmax (area.getHeight() - 2, 0) }, colour);
        }

    // A red outline of the whole grid marks that some cell lies outside it.
    if (anyOutside)
    {
        TaOglComponentUser::setColour (juce::Colours::red);
        drawRectOutline (local);
        requestFrame();   // those cells blink with the clock
    }
}
