#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** A logger whose writes never block: lines go to the queue of a log registered with the
    logging thread (TaJuceLogThread), which appends them to the file.

    Loggers that open the same file name share one log. A logger may be used from several
    threads at once, also as JUCE's current logger; a new logger is enabled and has no file
    until open() is called.
*/
class TaJuceLogger : public juce::Logger
{
public:
    TaJuceLogger() = default;

    /** Closes its log. */
    ~TaJuceLogger() override;

    /** Queues the line when enabled and open. */
    void logMessage (const juce::String& message) override;

    /** Queues a header line when enabled and open: kept only when the log has nothing queued,
        written only at the start of a new or empty file. */
    virtual void logHeaderLine (const juce::String& message);

    /** Stores the log's size limit when open. */
    virtual void setMaxFileSize (std::int64_t maxBytes);

    /** False without a log, else the result of the log's last write. */
    virtual bool getStatus();

    /** Opens the log of this file name, closing the previous one; true when it is open. */
    virtual bool open (const juce::String& fileName);

    /** True when the log has queued lines or its file exists. */
    virtual bool hasLogData();

    virtual void setEnabled (bool shouldBeEnabled);

    int getHandle() const noexcept      { return m_handle.load(); }

private:
    std::atomic<int> m_handle { -1 };
    std::atomic<bool> m_enabled { true };

    JUCE_DECLARE_NON_COPYABLE (TaJuceLogger)
};
