#pragma once

// The display gallery's editor: every meter, graph and surround display of the analysis
// toolkit on the framework's editor base, in the 3 x 3 grid of GalleryLayout.h, each under its
// title and fed by the gallery processor's observers. The displays are polled for new data:
// they draw while the processor feeds them (and while they still move after it stopped), and
// nothing once they hold still.

#include "GalleryLayout.h"
#include "GalleryProcessor.h"

#include "ta_juce_helpers/analysis/graphs/CCompositeGraph.h"
#include "ta_juce_helpers/analysis/graphs/CCorrelationByFrequencyGraph.h"
#include "ta_juce_helpers/analysis/graphs/CStereoGraph.h"
#include "ta_juce_helpers/analysis/meters/TaJuceCorrelationMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceFittedMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceGridMeter.h"
#include "ta_juce_helpers/analysis/surround/FenwispDynamicDisplay.h"
#include "ta_juce_helpers/analysis/surround/SurroundElevationDisplay.h"
#include "ta_juce_helpers/analysis/surround/SurroundPanelDisplay.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"

#include <functional>

namespace tagallery
{
class GalleryEditor : public TaJuceEditorBase
{
public:
    explicit GalleryEditor (GalleryProcessor& processor);
    ~GalleryEditor() override;

    void applyDefaultSize() override;
    void buildLayout() override;
    /** Clears to the gallery's background and draws the titles (render thread, in a frame). */
    void renderUnderlay() override;

    /** Called at the start of every frame on the render thread (benchmarks time frames). Set
        it before the editor is shown. */
    std::function<void()> onFrameStart;

private:
    void setUpMeters();
    void setUpGraphs();
    void setUpSurroundDisplays();

    GalleryProcessor& m_gallery;

    TaJuceGridMeter m_gridMeters[GallerySignal::numChannels];
    TaJuceFittedMeter m_fittedMeter { "fitted meter" };
    TaJuceCorrelationMeter m_correlationMeter { "correlation meter" };
    CCompositeGraph m_compositeGraph { "composite graph" };
    CStereoGraph m_stereoGraph { "stereo graph" };
    CCorrelationByFrequencyGraph m_correlationGraph { "correlation graph" };
    FenwispDynamicDisplay m_dynamicDisplay;
    SurroundElevationDisplay m_elevationDisplay;
    SurroundPanelDisplay m_panelDisplay;

    JUCE_DECLARE_NON_COPYABLE (GalleryEditor)
};
} // namespace tagallery
