#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

/** The settings that drawing code reads on every frame or tick ("ShowDebugFeatures",
    "F9ScalesWindow"), kept in memory.

    The message thread reads them from the settings store at construction and then once a
    second (and whenever refresh() is called); frames only read the cached atomics, so no frame
    ever touches the store or the disk.
*/
class TaOglFrameSettings : private juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 1000;

    TaOglFrameSettings();
    ~TaOglFrameSettings() override;

    /** Reads both values from the settings store (message thread). */
    void refresh();

    /** The maker value "ShowDebugFeatures" exists and is not 0 (any thread). */
    bool isShowDebugFeaturesEnabled() const noexcept  { return m_showDebugFeatures.load (std::memory_order_relaxed); }

    /** The maker value "F9ScalesWindow" is not 0 (any thread). */
    bool isF9ScalesWindowEnabled() const noexcept     { return m_f9ScalesWindow.load (std::memory_order_relaxed); }

private:
    void timerCallback() override   { refresh(); }

    std::atomic<bool> m_showDebugFeatures { false };
    std::atomic<bool> m_f9ScalesWindow { false };
};
