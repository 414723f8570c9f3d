#include "ta_juce_helpers/platform/TaJuceSerialPort.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace
{
struct BaudRate { int rate; speed_t speed; };

constexpr BaudRate baudRates[] = {
    { 1200, B1200 }, { 2400, B2400 }, { 4800, B4800 }, { 9600, B9600 }, { 19200, B19200 },
    { 38400, B38400 }, { 57600, B57600 }, { 115200, B115200 }, { 230400, B230400 },
    { 460800, B460800 }, { 921600, B921600 }
};

bool speedOfRate (int rate, speed_t& speed)
{
    for (auto& b : baudRates)
        if (b.rate == rate) { speed = b.speed; return true; }

    return false;
}

int rateOfSpeed (speed_t speed)
{
    for (auto& b : baudRates)
        if (b.speed == speed)
            return b.rate;

    return 0;
}

/** A device path from a setting: absolute, below /dev/, without "." or ".." components or
    control characters. */
bool isAcceptableDevicePath (const juce::String& path)
{
    if (! path.startsWith ("/dev/") || path.length() <= 5)
        return false;

    for (auto c : path)
        if (c < 0x20 || c == 0x7f)
            return false;

    for (auto& part : juce::StringArray::fromTokens (path, "/", ""))
        if (part == "." || part == "..")
            return false;

    return true;
}

/** Milliseconds for a time-out of multiplier per byte plus constant; -1 without limit. */
int timeoutFor (std::uint32_t multiplier, std::uint32_t constant, int numBytes)
{
    if (multiplier == 0 && constant == 0)
        return -1;

    const auto total = (juce::int64) multiplier * numBytes + constant;
    return (int) juce::jmin<juce::int64> (total, std::numeric_limits<int>::max());
}

/** True when the other side of the terminal has hung up (a read then returns 0, as it does
    when nothing has arrived). */
bool hasHungUp (int fd)
{
    pollfd p { fd, 0, 0 };
    return ::poll (&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

/** Waits for the descriptor to become ready; false when the time ran out. */
bool waitFor (int fd, short events, int timeoutMs)
{
    pollfd p { fd, events, 0 };

    for (;;)
    {
        const int r = ::poll (&p, 1, timeoutMs);

        if (r >= 0)
            return r > 0;

        if (errno != EINTR)
            return true;        // the read or write that follows reports the error
    }
}
} // namespace

//==============================================================================
TaJuceSerialPort::~TaJuceSerialPort()
{
    close();
}

juce::String TaJuceSerialPort::getDevicePath (int portNumber)
{
    const auto key = ta::getMakerRegistryKey() + "\\Serial Ports";
    const auto name = "COM" + juce::String (portNumber);
    const auto configured = ta::readRegistryString (key, name);

    if (configured.isNotEmpty())
    {
        if (isAcceptableDevicePath (configured))
            return configured;

        juce::Logger::writeToLog ("WARNING: setting \"" + name + "\" of \"SOFTWARE\\" + key
                                    + "\" is not an absolute device path below /dev/ (\"" + ta::escapeControlCharacters (configured) + "\"); ignored");
    }

    if (portNumber < 1)
        return {};

    return "/dev/ttyS" + juce::String (portNumber - 1);
}

bool TaJuceSerialPort::open (int portNumber)
{
    return openDevice (getDevicePath (portNumber));
}

bool TaJuceSerialPort::openDevice (const juce::String& devicePath)
{
    close();

    if (devicePath.isEmpty())
        return fail (ENOENT);

    // Only terminals are opened: other devices can act on being opened.
    struct stat info {};

    if (::stat (devicePath.toRawUTF8(), &info) != 0)
        return fail (errno);

    if (! S_ISCHR (info.st_mode))
        return fail (ENOTTY);

    const int fd = ::open (devicePath.toRawUTF8(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return fail (errno);

    if (! ::isatty (fd))
    {
        ::close (fd);
        return fail (ENOTTY);
    }

    ::ioctl (fd, TIOCEXCL);     // no sharing (root may still open it)
    m_fd = fd;
    return true;
}

void TaJuceSerialPort::close()
{
    if (m_fd >= 0)
    {
        ::ioctl (m_fd, TIOCNXCL);
        ::close (m_fd);
        m_fd = -1;
    }
}

bool TaJuceSerialPort::setQueueSizes (int inputBytes, int outputBytes)
{
    // A port whose open failed keeps the error of that open.
    if (m_fd < 0)
        return fail (m_lastError != 0 ? m_lastError : EBADF);

    if (inputBytes < 0 || outputBytes < 0)
        return fail (EINVAL);

    termios t {};

    if (::tcgetattr (m_fd, &t) != 0)
        return fail (errno);

    return true;
}

bool TaJuceSerialPort::setTimeouts (const Timeouts& timeouts)
{
    if (m_fd < 0)
        return fail (EBADF);

    m_timeouts = timeouts;
    return true;
}

bool TaJuceSerialPort::getSettings (Settings& settings)
{
    if (m_fd < 0)
        return fail (EBADF);

    termios t {};

    if (::tcgetattr (m_fd, &t) != 0)
        return fail (errno);

    settings.baudRate = rateOfSpeed (::cfgetospeed (&t));

    switch (t.c_cflag & CSIZE)
    {
        case CS5: settings.dataBits = 5; break;
        case CS6: settings.dataBits = 6; break;
        case CS7: settings.dataBits = 7; break;
        default:  settings.dataBits = 8; break;
    }

    settings.parity = (t.c_cflag & PARENB) == 0 ? Parity::none
                    : (t.c_cflag & PARODD) != 0 ? Parity::odd : Parity::even;
    settings.stopBits = (t.c_cflag & CSTOPB) != 0 ? StopBits::two : StopBits::one;
    settings.binary = (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0
                   && (t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP)) == 0
                   && (t.c_oflag & OPOST) == 0;
    settings.parityCheck = (t.c_iflag & INPCK) != 0;
    settings.ctsFlowControl = (t.c_cflag & CRTSCTS) != 0;
    settings.dsrFlowControl = false;

    int lines = 0;
    const bool hasModemLines = ::ioctl (m_fd, TIOCMGET, &lines) == 0;
    settings.dtrOn = hasModemLines && (lines & TIOCM_DTR) != 0;
    settings.rtsOn = hasModemLines && (lines & TIOCM_RTS) != 0;
    return true;
}

bool TaJuceSerialPort::setSettings (const Settings& settings)
{
    if (m_fd < 0)
        return fail (EBADF);

    termios t {};

    if (::tcgetattr (m_fd, &t) != 0)
        return fail (errno);

    speed_t speed {};

    if (! speedOfRate (settings.baudRate, speed) || settings.dataBits < 5 || settings.dataBits > 8)
        return fail (EINVAL);

    if (settings.binary)
    {
        ::cfmakeraw (&t);
        t.c_iflag &= ~(tcflag_t) (IXOFF | IXANY);
    }

    ::cfsetispeed (&t, speed);
    ::cfsetospeed (&t, speed);

    t.c_cflag &= ~(tcflag_t) CSIZE;
    t.c_cflag |= settings.dataBits == 5 ? CS5 : settings.dataBits == 6 ? CS6
               : settings.dataBits == 7 ? CS7 : CS8;

    t.c_cflag &= ~(tcflag_t) (PARENB | PARODD);
    if (settings.parity != Parity::none)
        t.c_cflag |= PARENB | (settings.parity == Parity::odd ? PARODD : 0);

    if (settings.parityCheck)
        t.c_iflag |= INPCK;
    else
        t.c_iflag &= ~(tcflag_t) INPCK;

    if (settings.stopBits == StopBits::two)
        t.c_cflag |= CSTOPB;
    else
        t.c_cflag &= ~(tcflag_t) CSTOPB;

    if (settings.ctsFlowControl)
        t.c_cflag |= CRTSCTS;
    else
        t.c_cflag &= ~(tcflag_t) CRTSCTS;

    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    if (::tcsetattr (m_fd, TCSANOW, &t) != 0)
        return fail (errno);

    // A pseudo-terminal has no modem lines: that is not an error.
    const int dtr = TIOCM_DTR, rts = TIOCM_RTS;

    for (auto [line, on] : { std::pair (dtr, settings.dtrOn), std::pair (rts, settings.rtsOn) })
        if (::ioctl (m_fd, on ? TIOCMBIS : TIOCMBIC, &line) != 0 && errno != ENOTTY && errno != EINVAL)
            return fail (errno);

    return true;
}

int TaJuceSerialPort::read (void* buffer, int maxBytes)
{
    if (m_fd < 0)
        { fail (EBADF); return -1; }

    if (maxBytes <= 0)
        return 0;

    const bool returnAtOnce = m_timeouts.readInterval == readIntervalReturnAtOnce
                           && m_timeouts.readTotalMultiplier == 0 && m_timeouts.readTotalConstant == 0;

    if (! returnAtOnce
         && ! waitFor (m_fd, POLLIN, timeoutFor (m_timeouts.readTotalMultiplier, m_timeouts.readTotalConstant, maxBytes)))
        return 0;

    for (;;)
    {
        const auto n = ::read (m_fd, buffer, (size_t) maxBytes);

        if (n == 0 && hasHungUp (m_fd))
            { fail (EIO); return -1; }

        if (n >= 0)
            return (int) n;

        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;

        if (errno != EINTR)
            { fail (errno); return -1; }
    }
}

int TaJuceSerialPort::write (const void* data, int numBytes)
{
    if (m_fd < 0)
        { fail (EBADF); return -1; }

    const int timeoutMs = timeoutFor (m_timeouts.writeTotalMultiplier, m_timeouts.writeTotalConstant, numBytes);
    const auto start = juce::Time::getMillisecondCounter();
    const auto* bytes = static_cast<const char*> (data);
    int written = 0;

    while (written < numBytes)
    {
        const auto n = ::write (m_fd, bytes + written, (size_t) (numBytes - written));

        if (n > 0)
        {
            written += (int) n;
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            { fail (errno); return -1; }

        int remaining = -1;

        if (timeoutMs >= 0)
        {
            remaining = timeoutMs - (int) (juce::Time::getMillisecondCounter() - start);

            if (remaining <= 0)
                break;
        }

        if (! waitFor (m_fd, POLLOUT, remaining))
            break;
    }

    if (written < numBytes)
        fail (ETIMEDOUT);

    return written;
}

bool TaJuceSerialPort::isDeviceGone (int errorNumber) noexcept
{
    return errorNumber == EIO || errorNumber == ENXIO || errorNumber == ENODEV;
}

juce::String TaJuceSerialPort::getErrorMessage (int errorNumber)
{
    char buffer[256] = {};
    return juce::String (::strerror_r (errorNumber, buffer, sizeof (buffer)));
}
