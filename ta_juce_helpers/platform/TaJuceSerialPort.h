#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
/**
    A serial port on a POSIX terminal device (termios), with the operations a Windows
    communications port offers, so that code written against them keeps its steps:
    open (CreateFile), setQueueSizes (SetupComm), setTimeouts (SetCommTimeouts),
    getSettings and setSettings (GetCommState and SetCommState), read and write (ReadFile and
    WriteFile), and the error number of the last failure (GetLastError).

    Port numbers name devices as "COM" numbers do: the string value "COM<n>" of the key
    "Tarvo Audio\Serial Ports" in the settings store names the device of port n (it must be an
    absolute path below /dev/); without it port n is /dev/ttyS<n-1>. See docs/links.md.

    The port is opened for reading and writing, never as the controlling terminal, only when it
    exists, only when it is a terminal, and exclusively (other opens fail while it is open).
    The descriptor stays non-blocking; reads and writes wait only as the time-outs say. A device
    that has gone (an adapter pulled out, the other side of a pseudo-terminal closed) makes
    reads and writes fail with EIO (see isDeviceGone).
*/
class TaJuceSerialPort
{
public:
    enum class Parity   { none, odd, even };
    enum class StopBits { one, two };

    /** What setSettings applies and getSettings reads back (the fields of a device control
        block that a termios port has). */
    struct Settings
    {
        int baudRate = 9600;
        int dataBits = 8;                   // 5..8
        Parity parity = Parity::none;
        StopBits stopBits = StopBits::one;
        bool binary = false;                // raw bytes: no line editing, translation, echo,
                                            // signals or software flow control
        bool parityCheck = false;           // check and strip parity on input
        bool ctsFlowControl = false;        // hardware (RTS/CTS) flow control
        bool dsrFlowControl = false;        // no termios counterpart: always read back as false
        bool dtrOn = false;                 // modem lines; a port without them (a pseudo-terminal)
        bool rtsOn = false;                 //   ignores these and reads them back as false
    };

    /** Time-outs in milliseconds, as a Windows port has them. A read with readInterval at
        readIntervalReturnAtOnce and both read totals 0 returns at once with what has arrived.
        Otherwise a read waits at most readTotalMultiplier per byte plus readTotalConstant for
        data (0 and 0: without limit); a write waits at most writeTotalMultiplier per byte plus
        writeTotalConstant (0 and 0: without limit). */
    struct Timeouts
    {
        std::uint32_t readInterval = 0;
        std::uint32_t readTotalMultiplier = 0;
        std::uint32_t readTotalConstant = 0;
        std::uint32_t writeTotalMultiplier = 0;
        std::uint32_t writeTotalConstant = 0;
    };

    static constexpr std::uint32_t readIntervalReturnAtOnce = 0xffffffffu;

    TaJuceSerialPort() = default;
    ~TaJuceSerialPort();

    /** The device of a port number (see above); empty for a number below 1 without a setting.
        A setting that is not an absolute path below /dev/ is reported as a WARNING and
        ignored. */
    static juce::String getDevicePath (int portNumber);

    /** Opens the device of the port number; false, with the error number kept, when it does not
        exist, is not a terminal or cannot be opened. An open port is closed first. */
    bool open (int portNumber);

    /** Opens a device by path (same checks as open). */
    bool openDevice (const juce::String& devicePath);

    bool isOpen() const noexcept        { return m_fd >= 0; }
    void close();

    /** Checks that the port is an open terminal; a termios port has no queue sizes to set. */
    bool setQueueSizes (int inputBytes, int outputBytes);

    bool setTimeouts (const Timeouts& timeouts);
    bool getSettings (Settings& settings);
    bool setSettings (const Settings& settings);

    /** The number of bytes read (0 when nothing has arrived in time), or -1 on failure. */
    int read (void* buffer, int maxBytes);

    /** The number of bytes written, or -1 on failure. When the time-out passes first, the
        number written so far (fewer than asked, perhaps 0) with the error ETIMEDOUT. */
    int write (const void* data, int numBytes);

    /** True for an error number that says the device itself has gone. */
    static bool isDeviceGone (int errorNumber) noexcept;

    /** The error number (errno) of the last failed operation, 0 when none has failed. */
    int getLastError() const noexcept   { return m_lastError; }

    /** The system's message for an error number. */
    static juce::String getErrorMessage (int errorNumber);

private:
    bool fail (int errorNumber) noexcept    { m_lastError = errorNumber; return false; }

    int m_fd = -1;
    int m_lastError = 0;
    Timeouts m_timeouts;

    JUCE_DECLARE_NON_COPYABLE (TaJuceSerialPort)
};
