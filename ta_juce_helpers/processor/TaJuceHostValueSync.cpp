#include "ta_juce_helpers/processor/TaJuceHostValueSync.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/core/TaJuceMessageThread.h"

#include <chrono>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
constexpr auto kLongestWait = std::chrono::milliseconds (TaJuceHostValueSync::kLongestWaitMilliseconds);

bool messageManagerExists() noexcept
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

/** JUCE's own answer, which the wrapper acts on (and which follows the message thread at once
    when an editor moves it to the host's thread and back; the lock-free answer waits for a
    tick). Takes JUCE's lock: never on an audio thread. */
bool isWrappersMessageThread()
{
    return ta::noteMessageThread();
}
} // namespace

TaJuceHostValueSync::TaJuceHostValueSync (TaJuceProcessorBase& owner, bool enabled)
    : m_owner (owner), m_enabled (enabled), m_hostThread (juce::Thread::getCurrentThreadId())
{
}

TaJuceHostValueSync::~TaJuceHostValueSync()
{
    shutdown();
}

void TaJuceHostValueSync::shutdown()
{
    cancelPendingUpdate();
    {
        const juce::ScopedLock sl (m_reportLock);
        m_shutDown = true;
    }
    {
        // A pass ending on the message thread still touches this object (the processor may go
        // on a host thread): wait for its end, which it signals under the lock. Nobody waits
        // for a pass that will not come.
        std::unique_lock<std::mutex> l (m_passLock);
        m_passEnded.wait_for (l, kLongestWait, [this] { return ! m_passRunning; });
        m_passesDone = m_passesAsked.load();
        m_passEnded.notify_all();
    }
}

bool TaJuceHostValueSync::isRestoringOnThisThread() const noexcept
{
    return m_restoringThread.load() == juce::Thread::getCurrentThreadId();
}

//==============================================================================
bool TaJuceHostValueSync::defersReport (int index)
{
    if (! m_enabled || index < 0 || index >= kTaParamsPerBlock || ! messageManagerExists()
        || m_owner.isOnAudioThread() || isWrappersMessageThread())
        return false;

    // A restore's values are read by the host after it.
    if (! isRestoringOnThisThread())
    {
        mark (index);
        marked();
    }

    return true;
}

void TaJuceHostValueSync::valueReported (int index)
{
    // On the message thread the wrapper has told the host already; of a host thread the
    // report was left to the message thread (defersReport). An audio thread's report goes out
    // with its block, and again from the message thread.
    if (! m_enabled || index < 0 || index >= kTaParamsPerBlock || ! messageManagerExists()
        || ! m_owner.isOnAudioThread() || isRestoringOnThisThread())
        return;

    mark (index);
    marked();
}

void TaJuceHostValueSync::valuesChangedTogether()
{
    if (! m_enabled || ! messageManagerExists() || isRestoringOnThisThread())
        return;

    if (! m_owner.isOnAudioThread() && isWrappersMessageThread())
    {
        // The values sent to the host were reported as they were stored; the others now.
        for (int i = 0; i < juce::jmin (m_owner.getNumHostParametersRegistered(), (int) kTaParamsPerBlock); ++i)
            if (! m_owner.isParamSentToHost (i))
                m_owner.sendParamChangeMessageToListeners (i, m_owner.getParamRecord (i).value);
        return;
    }

    markAll();
    marked();
}

void TaJuceHostValueSync::valueSetByHost (int index)
{
    if (! m_enabled || index < 0 || index >= kTaParamsPerBlock)
        return;

    m_marks[index / 32].fetch_and (~((juce::uint32) 1 << (index % 32)));
}

void TaJuceHostValueSync::mark (int index)
{
    m_marks[index / 32].fetch_or ((juce::uint32) 1 << (index % 32));
}

void TaJuceHostValueSync::markAll()
{
    const int n = juce::jmin (m_owner.getNumHostParametersRegistered(), (int) kTaParamsPerBlock);

    for (int w = 0; w * 32 < n; ++w)
    {
        const int bits = juce::jmin (32, n - w * 32);
        m_marks[w].fetch_or (bits == 32 ? ~(juce::uint32) 0 : (((juce::uint32) 1 << bits) - 1));
    }
}

void TaJuceHostValueSync::clearMarks()
{
    for (auto& word : m_marks)
        word.store (0);
}

void TaJuceHostValueSync::marked()
{
    if (m_owner.isOnAudioThread())
    {
        // A reported value set on the audio thread: one post per batch (see
        // docs/audio-thread.md). (Posting again while a post waits costs nothing.)
        triggerAsyncUpdate();
        return;
    }

    // A host thread: the timer reports it once the host's call is long over. (This is never
    // the audio thread.)
    m_lastMarkTime = juce::Time::getMillisecondCounter();
}

int TaJuceHostValueSync::getNumPending() const noexcept
{
    int n = 0;
    for (auto& word : m_marks)
        for (auto bits = word.load(); bits != 0; bits &= bits - 1)
            ++n;
    return n;
}

//==============================================================================
void TaJuceHostValueSync::timerTick()
{
    if (! m_enabled || getNumPending() == 0)
        return;

    if (juce::Time::getMillisecondCounter() - m_lastMarkTime.load() >= (juce::uint32) kQuietMilliseconds)
        runPass();
}

void TaJuceHostValueSync::handleAsyncUpdate()
{
    runPass();
}

void TaJuceHostValueSync::runPass()
{
    const auto asked = m_passesAsked.load();
    {
        const std::lock_guard<std::mutex> l (m_passLock);
        m_passRunning = true;
    }

    reportMarked();

    {
        const std::lock_guard<std::mutex> l (m_passLock);
        m_passRunning = false;
        m_passesDone = juce::jmax (m_passesDone, asked);
        // Under the lock: once shutdown() has seen the pass end, the pass touches nothing here.
        m_passEnded.notify_all();
    }
}

template <typename Condition>
bool TaJuceHostValueSync::waitForPasses (Condition done)
{
    std::unique_lock<std::mutex> l (m_passLock);
    return m_passEnded.wait_for (l, kLongestWait, [&] { return done(); });
}

void TaJuceHostValueSync::warnAboutWait (const char* what)
{
    {
        const std::lock_guard<std::mutex> l (m_passLock);
        if (std::exchange (m_warnedAboutWait, true))
            return;
    }

    juce::Logger::writeToLog (juce::String ("WARNING: the plug-in's message thread did not report values to the host within ")
                              + juce::String ((int) kLongestWait.count()) + " ms " + what
                              + "; the host's copy follows when that thread is free (written once per instance)");
}

void TaJuceHostValueSync::completeReportsForHost()
{
    if (! m_enabled || ! messageManagerExists() || isRestoringOnThisThread()
        || juce::Thread::getCurrentThreadId() != m_hostThread)
        return;

    // The host's thread may be the message thread (an editor attached the host's run loop):
    // then what waits is reported from here.
    if (isWrappersMessageThread())
    {
        runPass();
        return;
    }

    {
        const std::lock_guard<std::mutex> l (m_passLock);
        if (! m_passRunning && getNumPending() == 0)
            return;
    }

    // A pass that begins after this point sees every mark made before it (and ends after one
    // that runs now).
    const auto asked = m_passesAsked.fetch_add (1) + 1;
    triggerAsyncUpdate();

    if (! waitForPasses ([&] { return m_passesDone >= asked; }))
        warnAboutWait ("before a state was saved");
}

TaJuceHostValueSync::ScopedRestore::ScopedRestore (TaJuceHostValueSync& sync)
    : m_sync (sync)
{
    if (! m_sync.m_enabled)
        return;

    m_sync.m_restoringThread = juce::Thread::getCurrentThreadId();
    m_sync.clearMarks();

    // A pass that took its values before the restore must not report them after it. (On the
    // message thread no pass runs meanwhile.)
    if (! messageManagerExists() || isWrappersMessageThread())
        return;

    if (! m_sync.waitForPasses ([&] { return ! m_sync.m_passRunning; }))
        m_sync.warnAboutWait ("before a state was restored");
}

TaJuceHostValueSync::ScopedRestore::~ScopedRestore()
{
    if (m_sync.m_enabled)
        m_sync.m_restoringThread = nullptr;
}

//==============================================================================
void TaJuceHostValueSync::reportMarked()
{
    const juce::ScopedLock sl (m_reportLock);

    if (m_shutDown)
        return;

    for (int w = 0; w < kWords; ++w)
    {
        for (auto bits = m_marks[w].load(); bits != 0; bits &= bits - 1)
        {
            // Taken one by one, right before the report: a value the host sets meanwhile
            // clears its mark, and a mark made from here on is reported by a later pass.
            const int b = __builtin_ctz (bits);   // the lowest set bit
            const auto bit = (juce::uint32) 1 << b;
            if ((m_marks[w].fetch_and (~bit) & bit) == 0)
                continue;

            const int index = w * 32 + b;
            auto* parameter = m_owner.getHostParameterObject (index);

            if (parameter == nullptr)
                continue;

            // The current value: a later change since the mark is what the host should see.
            const float value = m_owner.getParamRecord (index).value;
            const bool ownGesture = ! m_owner.getParamRecord (index).userGesture;

            if (ownGesture)
                parameter->beginChangeGesture();

            m_owner.sendParamChangeMessageToListeners (index, value);

            if (ownGesture)
                parameter->endChangeGesture();
        }
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
