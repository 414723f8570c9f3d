// The serial device link over a pseudo-terminal pair: the test holds the master side, the
// device opens the slave through the port-number setting. Also writes into a device that
// reads nothing, and a device that vanishes.
#include <gtest/gtest.h>

#include "ta_juce_helpers/platform/TaJuceExternalDevice.h"
#include "ta_juce_helpers/platform/TaJuceSerialPort.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "support/TaLogCapture.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace
{
using ta_test::waitUntil;

const juce::String serialPortsKey = "Tarvo Audio\\Serial Ports";

void setPortDevice (int portNumber, const juce::String& path)
{
    ASSERT_TRUE (ta::writeRegistryString (serialPortsKey, "COM" + juce::String (portNumber), path));
}

std::string errorLine (const char* context, int error)
{
    char hex[16];
    std::snprintf (hex, sizeof (hex), "0x%x", error);
    return std::string ("TaJuceExternalDevice::reportError ") + context + " " + hex + " " + std::strerror (error);
}

class ExternalDeviceTest : public ::testing::Test
{
protected:
    static constexpr int portNumber = 41;

    void SetUp() override
    {
        char name[256] = {};
        ASSERT_EQ (::openpty (&m_master, &m_slave, name, nullptr, nullptr), 0) << std::strerror (errno);
        m_slaveName = name;
        setPortDevice (portNumber, m_slaveName);
    }

    void TearDown() override
    {
        ta::deleteRegistryValue (serialPortsKey, "COM" + juce::String (portNumber));

        for (int* fd : { &m_master, &m_slave })
            if (*fd >= 0)
                ::close (std::exchange (*fd, -1));
    }

    /** Sends bytes as the device and waits until all of them wait in the port's input. */
    void deviceSends (const std::vector<unsigned char>& bytes)
    {
        if (bytes.empty())
            return;

        ASSERT_EQ (::write (m_master, bytes.data(), bytes.size()), (ssize_t) bytes.size());
        ASSERT_TRUE (waitUntil ([&] { int queued = 0; ::ioctl (m_slave, FIONREAD, &queued); return queued >= (int) bytes.size(); }));
    }

    /** The bytes that reached the device: waits at most waitMs for the first, then takes what
        has arrived. */
    std::string deviceReceives (int waitMs = 60000)
    {
        pollfd p { m_master, POLLIN, 0 };
        if (::poll (&p, 1, waitMs) != 1)
            return {};

        char buffer[4096];
        const auto n = ::read (m_master, buffer, sizeof (buffer));
        return n > 0 ? std::string (buffer, (size_t) n) : std::string();
    }

    /** Fills the device's input through the test's own descriptor of the port, so that the
        port's writes find no room. The terminal moves what it holds along in the background, and
        may refuse a large write where a small one fits: full is when it takes not one byte for
        a while. */
    void fillDeviceInput()
    {
        ASSERT_EQ (::fcntl (m_slave, F_SETFL, ::fcntl (m_slave, F_GETFL) | O_NONBLOCK), 0);
        const std::string fill (4096, 'f');

        for (int refusals = 0; refusals < 5;)
        {
            bool tookAny = false;

            for (size_t chunk : { fill.size(), (size_t) 1 })
                while (::write (m_slave, fill.data(), chunk) > 0)
                    tookAny = true;

            ASSERT_EQ (errno, EAGAIN);
            refusals = tookAny ? 0 : refusals + 1;
            juce::Thread::sleep (10);
        }
    }

    int m_master = -1, m_slave = -1;
    juce::String m_slaveName;
    ta_test::LogCapture m_log;
};
} // namespace

TEST_F (ExternalDeviceTest, ConnectsInRawMode115200_8N1WithoutFlowControl)
{
    TaJuceExternalDevice device;
    EXPECT_FALSE (device.isConnected());
    ASSERT_TRUE (device.connect (portNumber));
    EXPECT_TRUE (device.isConnected());
    EXPECT_TRUE (device.connect (portNumber));

    // A pseudo-terminal has no modem lines to clear: that is reported nowhere.
    EXPECT_TRUE (m_log.lines().isEmpty()) << m_log.lines().joinIntoString ("\n");

    termios t {};
    ASSERT_EQ (::tcgetattr (m_slave, &t), 0);
    EXPECT_EQ (::cfgetospeed (&t), (speed_t) B115200);
    EXPECT_EQ (::cfgetispeed (&t), (speed_t) B115200);
    EXPECT_EQ (t.c_cflag & CSIZE, (tcflag_t) CS8);
    EXPECT_EQ (t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ (t.c_cflag & (CLOCAL | CREAD), (tcflag_t) (CLOCAL | CREAD));
    EXPECT_EQ (t.c_iflag & (IXON | IXOFF | IXANY | INPCK | ISTRIP | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ (t.c_oflag & OPOST, 0u);
    EXPECT_EQ (t.c_cc[VMIN], 0);
    EXPECT_EQ (t.c_cc[VTIME], 0);
}

TEST_F (ExternalDeviceTest, ReadsTheFirstOfUpToThreeBytesThatIsNotNulLfOrCrWithoutWaiting)
{
    struct Case
    {
        std::vector<unsigned char> sent;
        std::vector<char> reads;        // the results of successive readChar calls
    };

    const std::vector<Case> cases {
        { { 13, 10, 'A' },          { 'A', 0 } },
        { {},                       { 0, 0 } },
        { { 0, 0, 0 },              { 0 } },
        { { 10, 'C', 'D' },         { 'C', 0 } },           // 'D' went with the same read
        { { 'E', 'F', 'G', 'H' },   { 'E', 'H', 0 } },
        { { 13, 13, 13, 'Z' },      { 0, 'Z', 0 } },
        { { 0xe9 },                 { (char) 0xe9, 0 } },
    };

    TaJuceExternalDevice device;
    ASSERT_TRUE (device.connect (portNumber));

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        deviceSends (cases[i].sent);

        for (char expected : cases[i].reads)
            EXPECT_EQ ((int) device.readChar(), (int) expected);
    }

    EXPECT_TRUE (m_log.lines().isEmpty());
}

TEST_F (ExternalDeviceTest, PollAnswersWithItsCharacterOnlyWhenTheDeviceSentNothing)
{
    TaJuceExternalDevice device;
    ASSERT_TRUE (device.connect (portNumber));

    deviceSends ({ 'Q' });
    EXPECT_EQ (device.poll ('y'), 'Q');
    EXPECT_EQ (device.poll ('x'), 0);
    EXPECT_EQ (deviceReceives(), "x");      // no 'y' before it

    // Output goes out as it is (no CR added to LF).
    EXPECT_NE (device.writeChar ('\n'), 0);
    EXPECT_EQ (deviceReceives(), "\n");
}

TEST_F (ExternalDeviceTest, DisconnectsAndConnectsAgain)
{
    TaJuceExternalDevice device;
    ASSERT_TRUE (device.connect (portNumber));
    device.disconnect();
    EXPECT_FALSE (device.isConnected());

    deviceSends ({ 'R' });
    EXPECT_EQ (device.readChar(), 0);
    EXPECT_EQ (device.poll ('p'), 0);
    EXPECT_EQ (device.writeChar ('w'), 0);
    EXPECT_EQ (m_log.lines(), juce::StringArray (errorLine ("writeChar", EBADF).c_str()));

    ASSERT_TRUE (device.connect (portNumber));
    EXPECT_EQ (device.readChar(), 'R');
    EXPECT_EQ (device.poll ('z'), 0);
    EXPECT_EQ (deviceReceives(), "z");
    device.disconnect();
    device.disconnect();
    EXPECT_FALSE (device.isConnected());
}

TEST_F (ExternalDeviceTest, APortThatCannotBeUsedReportsSetupCommWithTheErrorNumberAndMessage)
{
    // Port 250 falls back to /dev/ttyS249, which no machine has.
    struct stat info {};
    ASSERT_NE (::stat ("/dev/ttyS249", &info), 0);

    struct Case
    {
        int port;
        const char* setting;
        bool warning;               // the setting is refused and the port's default used
        int error;
    };

    const std::vector<Case> cases {
        { 42,  "/dev/pts/987654",   false, ENOENT },
        { 43,  "/dev/null",         false, ENOTTY },    // a device that is not a terminal
        { 44,  "/dev/pts",          false, ENOTTY },    // a folder
        { 250, "ttyUSB0",           true,  ENOENT },
        { 250, "/dev/../tmp/tty",   true,  ENOENT },
        { 250, "/tmp/tty",          true,  ENOENT },
        { 250, "",                  false, ENOENT },
        { 0,   "",                  false, ENOENT },    // no port 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.port) + " " + c.setting);
        setPortDevice (c.port, c.setting);
        m_log.clear();

        TaJuceExternalDevice device;
        EXPECT_FALSE (device.connect (c.port));
        EXPECT_FALSE (device.isConnected());
        EXPECT_EQ (device.readChar(), 0);
        EXPECT_EQ (device.poll ('x'), 0);

        const auto lines = m_log.lines();
        ASSERT_EQ (lines.size(), c.warning ? 2 : 1) << lines.joinIntoString ("\n");

        if (c.warning)
        {
            EXPECT_TRUE (lines[0].startsWith ("WARNING: setting \"COM250\" of \"SOFTWARE\\Tarvo Audio\\Serial Ports\"")) << lines[0];
        }

        EXPECT_EQ (lines[lines.size() - 1].toStdString(), errorLine ("connect SetupComm", c.error));
        ta::deleteRegistryValue (serialPortsKey, "COM" + juce::String (c.port));
    }

    // The text as a user reads it in the log.
    setPortDevice (42, "/dev/pts/987654");
    m_log.clear();
    TaJuceExternalDevice device;
    EXPECT_FALSE (device.connect (42));
    EXPECT_EQ (m_log.lines(), juce::StringArray ("TaJuceExternalDevice::reportError connect SetupComm 0x2 No such file or directory"));
    ta::deleteRegistryValue (serialPortsKey, "COM42");
}

TEST_F (ExternalDeviceTest, AWriteThatTimesOutFailsAndIsLoggedOnceUntilAWriteGoesThroughAgain)
{
    TaJuceExternalDevice device;
    ASSERT_TRUE (device.connect (portNumber));
    const auto timedOut = errorLine ("writeChar", ETIMEDOUT);

    // Nobody reads the device, and its input is full: a write waits its millisecond and times out.
    fillDeviceInput();
    ASSERT_EQ (device.writeChar ('a'), 0) << "a write into a full device reported as done";
    EXPECT_EQ (m_log.all().toStdString(), timedOut);

    // Further writes, also those of poll, fail without a line each.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (device.writeChar ('b'), 0);
        EXPECT_EQ (device.poll ('c'), 0);
    }

    EXPECT_EQ (m_log.all().toStdString(), timedOut);
    EXPECT_TRUE (device.isConnected()) << "a device that is slow to read is still there";

    // None of the failed writes reached the device.
    std::string received;
    for (std::string part; ! (part = deviceReceives (0)).empty();)
        received += part;

    EXPECT_GT (received.size(), 0u);
    EXPECT_EQ (received, std::string (received.size(), 'f'));

    // Once a write goes through, the next time-out is logged again.
    EXPECT_NE (device.writeChar ('d'), 0);
    EXPECT_EQ (deviceReceives(), "d");
    fillDeviceInput();
    EXPECT_EQ (device.writeChar ('e'), 0);
    EXPECT_EQ (m_log.all().toStdString(), timedOut + "\n" + timedOut);
}

// A write that finds no room waits for its time-out (milliseconds per byte plus a constant) and
// no longer: the bound is 250 times the time-out, generous for a loaded machine, yet a quarter
// of what a time-out counted in the wrong unit (a thousand times longer) would wait.
TEST_F (ExternalDeviceTest, AWriteThatFindsNoRoomEndsAtItsTimeOut)
{
    struct Case { const char* what; std::uint32_t perByte, constant; int numBytes; };
    const Case cases[] = {
        { "1 ms per byte, one byte (the device's writes)", 1, 0, 1 },
        { "1 ms per byte, four bytes", 1, 0, 4 },
        { "2 ms per byte and 3 ms, two bytes", 2, 3, 2 },
    };

    fillDeviceInput();
    TaJuceSerialPort port;
    ASSERT_TRUE (port.openDevice (m_slaveName)) << port.getLastError();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaJuceSerialPort::Timeouts timeouts;
        timeouts.writeTotalMultiplier = c.perByte;
        timeouts.writeTotalConstant = c.constant;
        ASSERT_TRUE (port.setTimeouts (timeouts));

        const auto timeOutMs = (int) (c.perByte * (std::uint32_t) c.numBytes + c.constant);
        const std::string bytes ((size_t) c.numBytes, 'w');
        const auto start = std::chrono::steady_clock::now();
        const int written = port.write (bytes.data(), c.numBytes);
        const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

        EXPECT_LT (written, c.numBytes);
        EXPECT_EQ (port.getLastError(), ETIMEDOUT);
        EXPECT_LT (elapsedMs, 250 * timeOutMs) << "a time-out of " << timeOutMs << " ms";
    }

    // The device's own writes (one byte at 1 ms per byte) end as soon.
    port.close();
    TaJuceExternalDevice device;
    ASSERT_TRUE (device.connect (portNumber));
    fillDeviceInput();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (device.writeChar ('a'), 0);
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count(), 250);
}

TEST_F (ExternalDeviceTest, ADeviceThatVanishesIsReportedOnceAndDisconnected)
{
    struct Case
    {
        const char* what;
        bool reading;       // the device is found gone by a read, else by a write
    };

    for (const auto& c : { Case { "found by a read", true }, Case { "found by a write", false } })
    {
        SCOPED_TRACE (c.what);
        m_log.clear();

        TaJuceExternalDevice device;
        ASSERT_TRUE (device.connect (portNumber));

        // The device goes (the other side of the terminal closes, as an adapter pulled out).
        ::close (m_master);
        m_master = -1;

        if (c.reading)
            EXPECT_EQ (device.readChar(), 0);
        else
            EXPECT_EQ (device.writeChar ('x'), 0);

        EXPECT_FALSE (device.isConnected());
        EXPECT_EQ (m_log.all().toStdString(), errorLine (c.reading ? "readChar" : "writeChar", EIO));

        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (device.poll ('p'), 0);
            EXPECT_EQ (device.readChar(), 0);
        }

        EXPECT_EQ (m_log.lines().size(), 1) << "nothing more is logged:\n" << m_log.all();

        // A new terminal pair for the next case.
        TearDown();
        SetUp();
    }
}
