// The alignment editor: construction, layout of the fixed controls, size and teardown.
#include "velidor/editor/VelidorEditor.h"

#include "resources/TaJuceResources.h"
#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "velidor/VelidorProcessor.h"
#include "velidor/editor/VelidorDragControl.h"
#include "velidor/editor/VelidorTheme.h"

using namespace VelidorTheme;
namespace L = VelidorLayout;

namespace
{
/** The rename button's pencil: the embedded 13 x 14 picture. */
juce::Image getPencilImage()
{
    int size = 0;
    if (const auto* data = TaJuceResources::getNamedResource ("Rename_icon_png", size); data != nullptr && size > 0)
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    return {};
}
}

//==============================================================================
VelidorEditor::VelidorEditor (VelidorProcessor& processor)
    : TaJuceEditorBase (processor),
      m_velidorProcessor (processor)
{
    // No tick runs before the editor is complete: the timer only try-locks this lock. The
    // drawn tree is built under the render lock, taken before any grid's lock as frames take
    // them (a grid's cell that gets its owner takes the render lock again).
    const juce::ScopedLock lock (m_editorLock);
    const juce::ScopedLock renderLock (m_oglComponent.m_renderLock);

    applyDefaultSize();
    if (m_backgroundImage.isValid())
        setSize (m_backgroundImage.getWidth(), m_backgroundImage.getHeight());

    // The correlation threshold lies below the window's fixed height: it keeps its stored value.
    m_corrThreshold.attachToParameter (VelidorParam::CorrThreshold, this);
    addAndShowOglChild (&m_corrThreshold);
    m_corrThreshold.addListener (this);
    m_corrThreshold.setTopLeftPosition (L::thresholdControl.x, L::thresholdControl.y);
    m_corrThreshold.setSize (L::thresholdControl.w, L::thresholdControl.h);
    m_corrThreshold.m_showParameterText = true;
    m_corrThreshold.m_numFrames = 1;
    m_corrThreshold.m_continuous = true;
    m_corrThreshold.setFont (m_oglComponent.getFont (0));

    buildLayout();
    startRendering();
    updateGui();
    m_initialBounds = getLocalBounds();
}

VelidorEditor::~VelidorEditor()
{
    // Rendering off, timer stopped, context detached and a tick in progress waited for; then
    // the tables let go of their cells before the strips and controls in them go.
    closeEditor();

    const juce::ScopedLock lock (m_oglComponent.m_renderLock);
    clearControlsGrid();
    m_channelStrips.clear (true);

    for (int i = m_btnControlsFader.getNumChildComponents(); --i >= 0;)
        m_btnControlsFader.removeChildComponent (i);

    for (auto* grid : { &m_mainGrid, &m_utilityGrid })
    {
        const juce::ScopedLock gridLock (grid->gridLock);
        grid->clearAllCells();
    }
}

//==============================================================================
void VelidorEditor::applyDefaultSize()
{
    setSize (m_defaultWidth, m_defaultHeight);
}

int VelidorEditor::getMaximumWidth() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    if (getPeer() != nullptr)
        display = displays.getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    const int screen = display != nullptr ? display->userArea.getWidth() : 0;
    if (m_maximumWidth > 0)
        return screen > 0 ? juce::jmin (screen, m_maximumWidth) : m_maximumWidth;
    return screen;
}

void VelidorEditor::setMaximumWidth (int width)
{
    m_maximumWidth = juce::jmax (width, 0);
    followWidthLimit();
}

void VelidorEditor::followWidthLimit()
{
    // Before the first layout of the strips there is nothing to follow.
    if (m_stripsWidthLimit < 0 || L::editorWidthFor (getNumStrips(), getMaximumWidth()) == getWidth())
        return;

    m_velidorProcessor.setChannelListChanged (true);
    m_velidorProcessor.needsGuiRefresh = true;
}

void VelidorEditor::parentHierarchyChanged()
{
    TaJuceEditorBase::parentHierarchyChanged();

    // The host has put the editor into a window: the screen it shows on may allow another width.
    followWidthLimit();
}

void VelidorEditor::resized()
{
    TaJuceEditorBase::resized();

    const juce::ScopedLock lock (m_oglComponent.m_renderLock);
    m_mainGrid.setBounds (getLocalBounds());
    m_overlayWindow.setBounds (getLocalBounds());
    m_btnControlsFader.setSize (m_mainGrid.getWidth(), m_mainGrid.getHeight());
}

void VelidorEditor::renderUnderlay()
{
    using namespace juce::gl;
    TaOglGL::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    TaOglGL::glClear (GL_COLOR_BUFFER_BIT);
}

//==============================================================================
void VelidorEditor::buildLayout()
{
    auto* font12 = m_oglComponent.getFont (2);

    // 1. Align
    m_btnAlign.setTextColour (themeWhite, 4);
    m_btnAlign.setFont (font12);
    m_btnAlign.setBackgroundColours (themeGrey, accentColour, themeGreyLight, accentColourLight);
    m_btnAlign.updateColours (true);
    m_btnAlign.setName ("Align button");
    m_btnAlign.setText ("Align", 4);
    m_btnAlign.setSize (L::alignButtonWidth, L::buttonHeight);
    m_btnAlign.attachToParameter (VelidorParam::CalculateAlignment, this);
    m_btnAlign.setOwner (this);
    m_btnAlign.addListener (this);

    // 2. Threshold converter
    m_corrThreshold.setTextColourOfFont (themeWhite);
    m_corrThreshold.setConvertStringToParam (&thresholdTextToValue);

    // 3. Group selector
    m_groupSelector.setTextColourOfFont (themeWhite);
    m_groupSelector.setFont (font12);
    m_groupSelector.setName ("Drop-down Group Selector");
    m_groupSelector.m_drawBorder = true;
    m_groupSelector.m_borderColour = juce::Colour ((juce::uint8) 100, (juce::uint8) 100, (juce::uint8) 100);
    m_groupSelector.m_borderFade.fadeTo (m_groupSelector.m_borderColour, 100);
    m_groupSelector.setSize (L::selectorWidth, L::buttonHeight);
    m_groupSelector.attachToParameter (VelidorParam::MyGroupID, this);
    m_groupSelector.addListener (this);
    m_groupSelector.setOwner (this);

    // 4. Group name entry (placed only while renaming)
    m_txtGroupName.m_textColour = themeWhite;
    m_txtGroupName.setOwner (this);
    m_txtGroupName.setFont (font12);
    m_txtGroupName.setText ("Group Name");
    m_txtGroupName.setInputMode (TaJuceTextEdit::textInput, L::groupNameMaxLength);
    m_txtGroupName.m_fieldColour = themeClear;
    m_txtGroupName.m_drawBorder = true;
    m_txtGroupName.setSize (L::groupNameWidth, L::buttonHeight);
    m_txtGroupName.addListener (this);

    // 5. Main grid: utility row, gap, control row, channel area
    m_mainGrid.setOwner (this);
    m_mainGrid.setName ("m_mainGrid");
    m_mainGridBackground.setColours (juce::Colour ((juce::uint8) 41, (juce::uint8) 41, (juce::uint8) 41),
                                     juce::Colour ((juce::uint8) 5, (juce::uint8) 5, (juce::uint8) 5));
    m_mainGrid.setBackground (&m_mainGridBackground, false, true);
    m_mainGrid.setAutoLayout (false);
    m_mainGrid.setNumColumns (8);
    m_mainGrid.setNumRows (4);
    m_mainGrid.setRowSize (0, L::utilityRowHeight, true);
    m_mainGrid.setRowSize (1, L::gapRowHeight, true);
    m_mainGrid.setRowSize (2, L::controlRowHeight, true);
    m_mainGrid.setColumnSize (1, L::renameColumnWidth, true);
    m_mainGrid.setColumnSize (2, L::renameGapWidth, true);
    m_mainGrid.setColumnSize (3, L::selectorColumnWidth, true);
    m_mainGrid.setColumnSize (4, L::selectorGapWidth, true);
    m_mainGrid.setColumnSize (5, L::alignColumnWidth, true);
    m_mainGrid.setColumnSize (6, L::alignGapWidth, true);
    m_mainGrid.setCellComponent (0, 0, &m_utilityGrid);
    m_mainGrid.setCellSpan (0, 0, 8, 1);
    m_mainGrid.setCellComponent (0, 3, &m_controlsGrid);
    m_mainGrid.setCellSpan (0, 3, 8, 1);
    m_mainGrid.setCellComponent (1, 2, &m_btnRenameGroup);
    m_mainGrid.setCellPlacement (1, 2, VelidorLayout::placeCentred);
    m_mainGrid.setCellComponent (3, 2, &m_groupSelector);
    m_mainGrid.setCellPlacement (3, 2, VelidorLayout::placeCentred);
    m_mainGrid.setCellComponent (5, 2, &m_btnAlign);
    m_mainGrid.setCellPlacement (5, 2, VelidorLayout::placeCentred);
    m_mainGrid.setAutoLayout (true);
    addAndShowOglChild (&m_mainGrid);

    // 6. Rename Group (a toggle without parameter)
    const auto pencil = getPencilImage();
    m_btnRenameGroup.setImages (pencil, pencil, pencil, pencil);
    m_btnRenameGroup.setBackgroundColours (themeClear, accentColour, ta::lightenColour (themeClear), ta::lightenColour (accentColour));
    m_btnRenameGroup.setForegroundColours (themeWhite, themeWhite, themeWhite, themeWhite);
    m_btnRenameGroup.setSize (L::renameButtonWidth, L::buttonHeight);
    m_btnRenameGroup.addListener (this);

    // 7. Cancel: a direct child of the surface, shown only during capture
    m_btnCancel.setTopLeftPosition (m_btnAlign.getRight() + L::cancelGap, m_btnAlign.getY());
    m_btnCancel.setTextColour (juce::Colours::black, 4);
    m_btnCancel.setFont (font12);
    m_btnCancel.setBackgroundColours (themeGrey, themeGrey, ta::lightenColour (themeGrey), ta::lightenColour (themeGrey));
    m_btnCancel.setText ("Cancel", 4);
    m_btnCancel.setSize (L::cancelButtonWidth, L::buttonHeight);
    m_btnCancel.attachToParameter (VelidorParam::CancelAlignment, this);
    m_btnCancel.setOwner (this);
    m_btnCancel.toFront (false);
    addAndShowOglChild (&m_btnCancel);
    m_btnCancel.setVisible (false);

    // 8. Utility row: busy icon, logo, menu button
    m_utilityGrid.setName ("m_utilityGrid");
    m_utilityGridBackground.setColour (juce::Colour ((juce::uint8) 62, (juce::uint8) 62, (juce::uint8) 62));
    m_utilityGrid.setBackground (&m_utilityGridBackground, false, true);
    m_utilityGrid.setAutoLayout (false);
    m_utilityGrid.setNumColumns (7);
    m_utilityGrid.setNumRows (1);
    m_utilityGrid.setColumnSize (0, L::utilityMargin, true);
    m_utilityGrid.setColumnSize (1, L::busyIconColumnWidth, true);
    m_utilityGrid.setColumnSize (3, L::logoColumnWidth, true);
    m_utilityGrid.setColumnSize (5, L::titleColumnWidth, true);
    m_utilityGrid.setColumnSize (6, L::utilityMargin, true);

    // 9. The menu button
    m_btnTitle.setTextColour (themeWhite, 4);
    m_btnTitle.setFont (m_oglComponent.getFont (3));
    m_btnTitle.setBackgroundColours (themeGrey, accentColour, themeGreyLight, accentColourLight);
    m_btnTitle.updateColours (true);
    m_btnTitle.setName ("Title Button");
    m_btnTitle.setText ("?", 4);
    m_btnTitle.setSize (L::titleButtonSize, L::titleButtonSize);
    m_btnTitle.attachToParameter (VelidorParam::ShowBaseMenu, this);
    m_btnTitle.setOwner (this);
    m_btnTitle.addListener (this);

    // 10., 11. Busy icon and logo (the logo chooses its 14 px font on every frame)
    m_busyIcon.updateColour (accentColour);
    m_busyIcon.addListener (this);
    m_logo.setOwner (this);

    // 12.
    m_utilityGrid.setCellComponent (1, 0, &m_busyIcon);
    m_utilityGrid.setCellComponent (3, 0, &m_logo);
    m_utilityGrid.setCellComponent (5, 0, &m_btnTitle);
    m_utilityGrid.setCellPlacement (5, 0, VelidorLayout::placeCentred);
    m_utilityGrid.setAutoLayout (true);

    // 13. The channel area (filled by rebuildChannelStrips)
    m_controlsGrid.setName ("m_controlsGrid");
    m_controlsGrid.setNumColumns (1);
    m_controlsGrid.setNumRows (1);
    m_controlsGrid.setAutoLayout (true);

    // The strips' window for groups too wide for the screen (placed by rebuildChannelStrips
    // when the strips need it): their table scrolls above a bar in the bottom margin.
    m_stripsGrid.setName ("Strips Grid");
    m_stripArea.setOwner (this);
    m_stripArea.setContent (&m_stripsGrid);
    m_stripArea.setBar (L::channelBottomMargin, L::scrollBarThickness, L::scrollThumbMinLength);
    m_stripArea.setWheelStep (L::scrollStep);
    m_stripArea.setColours (themeGrey, themeGreyLight, accentColour);

    // 14. The panel that covers the controls during capture
    m_btnControlsFader.setTopLeftPosition (m_mainGrid.getCellBounds (0, 1).getTopLeft());
    const juce::Colour fader ((juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 100);
    m_btnControlsFader.setBackgroundColours (fader, fader, fader, fader);
    m_btnControlsFader.updateColours (true);
    m_btnControlsFader.setSize (m_mainGrid.getWidth(), m_mainGrid.getHeight());
    addOglChild (&m_btnControlsFader);

    // 15. The report of channels without correlation, over everything
    m_overlayWindow.setOwner (this);
    m_overlayWindow.updateLayout();
    m_overlayWindow.setVisible (false);
    addOglChild (&m_overlayWindow);

    // 16., 17.
    resized();
    VelidorProcessor::notifyChannelListChanged();
}
