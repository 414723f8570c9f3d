/*
 * Caches two settings in relaxed atomics. The constructor reads them once and starts a timer that
 * rereads them every refreshIntervalMs, so readers on any thread see only the cache.
 */
#include "ta_juce_helpers/opengl/TaOglFrameSettings.h"

#include "ta_juce_helpers/platform/TaJuceSettings.h"

TaOglFrameSettings::TaOglFrameSettings()
{
    refresh();
    startTimer (refreshIntervalMs);
}

TaOglFrameSettings::~TaOglFrameSettings()
{
    stopTimer();
}

void TaOglFrameSettings::refresh()
{
    m_showDebugFeatures.store (ta::isShowDebugFeaturesEnabled(), std::memory_order_relaxed);
    m_f9ScalesWindow.store (ta::readMakerRegistryDword ("F9ScalesWindow") != 0, std::memory_order_relaxed);
}
