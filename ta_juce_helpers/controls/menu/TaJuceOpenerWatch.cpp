#include "ta_juce_helpers/controls/menu/TaJuceOpenerWatch.h"

#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/platform/TaJuceDetachedProcessEnd.h"

TaJuceOpenerWatch::TaJuceOpenerWatch (std::unique_ptr<ta::DetachedProcessEnd> end, const juce::String& what,
                                      std::function<void()> onFailure)
    : m_end (std::move (end)), m_what (what), m_onFailure (std::move (onFailure)),
      m_started (juce::Time::getMillisecondCounter())
{
    if (m_end != nullptr)
        startTimer (25);
}

TaJuceOpenerWatch::~TaJuceOpenerWatch()
{
    stopTimer();
}

void TaJuceOpenerWatch::timerCallback()
{
    using Outcome = ta::DetachedProcessEnd::Outcome;
    const auto outcome = m_end->read();

    if (outcome == Outcome::undecided)
    {
        if (juce::Time::getMillisecondCounter() - m_started > (juce::uint32) ta::openerWatchMilliseconds + 1000)
            stopTimer();
        return;
    }

    stopTimer();
    if (outcome == Outcome::failed)
    {
        juce::Logger::writeToLog ("WARNING: xdg-open could not open " + ta::escapeControlCharacters (m_what.substring (0, 300)).quoted()
                                  + ": it ended with " + m_end->describeFailure());
        if (m_onFailure)
            m_onFailure();
    }
}
