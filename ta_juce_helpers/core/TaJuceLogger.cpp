/*
 * Forwards each call to the log thread's functions under an integer handle held in an atomic,
 * where -1 means no log. Each method reads the handle once, so open() or destruction on another
 * thread can swap it without a lock.
 */
#include "ta_juce_helpers/core/TaJuceLogger.h"

#include "ta_juce_helpers/core/TaJuceLogThread.h"

TaJuceLogger::~TaJuceLogger()
{
    // Swapping in -1 in one step means that, if open() runs at the same moment, each handle is
    // closed once.
    const int handle = m_handle.exchange (-1);

    if (handle != -1)
        closeLog (handle);
}

void TaJuceLogger::logMessage (const juce::String& message)
{
    const int handle = m_handle.load();

    if (m_enabled.load() && handle != -1)
        enqueueLogLine (handle, message, false);
}

void TaJuceLogger::logHeaderLine (const juce::String& message)
{
    const int handle = m_handle.load();

    if (m_enabled.load() && handle != -1)
        enqueueLogLine (handle, message, true);
}

void TaJuceLogger::setMaxFileSize (std::int64_t maxBytes)
{
    const int handle = m_handle.load();

    if (handle != -1)
        setLogMaxFileSize (handle, maxBytes);
}

bool TaJuceLogger::getStatus()
{
    const int handle = m_handle.load();
    return handle != -1 && getLogStatus (handle);
}

bool TaJuceLogger::open (const juce::String& fileName)
{
    // The new log opens before the previous one closes. If openLog gives -1, the logger has no
    // log, yet the previous one is still closed.
    const int previous = m_handle.exchange (openLog (fileName));

    if (previous != -1)
        closeLog (previous);

    return m_handle.load() != -1;
}

bool TaJuceLogger::hasLogData()
{
    return logHasData (m_handle.load());
}

void TaJuceLogger::setEnabled (bool shouldBeEnabled)
{
    m_enabled = shouldBeEnabled;
}
