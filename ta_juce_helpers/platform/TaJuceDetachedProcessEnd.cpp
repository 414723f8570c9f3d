#include "ta_juce_helpers/platform/TaJuceDetachedProcessEnd.h"

#include <cerrno>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

ta::DetachedProcessEnd::~DetachedProcessEnd()
{
    if (m_report >= 0)
        ::close (m_report);
}

ta::DetachedProcessEnd::Outcome ta::DetachedProcessEnd::read()
{
    if (m_outcome != Outcome::undecided)
        return m_outcome;

    if (m_report < 0)
        return m_outcome = Outcome::noFailureSeen;

    int status = 0;
    ssize_t n = 0;
    while ((n = ::read (m_report, &status, sizeof (status))) < 0 && errno == EINTR) {}

    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return m_outcome;

    // One int (a pipe's small writes arrive whole), or the end without one.
    ::close (std::exchange (m_report, -1));

    if (n != (ssize_t) sizeof (status))
        return m_outcome = Outcome::noFailureSeen;

    m_status = status;
    const bool ok = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    return m_outcome = ok ? Outcome::noFailureSeen : Outcome::failed;
}

juce::String ta::DetachedProcessEnd::describeFailure() const
{
    if (m_outcome != Outcome::failed)
        return {};
    if (WIFSIGNALED (m_status))
        return "signal " + juce::String (WTERMSIG (m_status));
    return "exit status " + juce::String (WEXITSTATUS (m_status));
}
