#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/platform/TaJuceSerialPort.h"

#include <memory>

/** Exchanges single characters with an external device (a hardware controller that sends
    one-letter commands, say) on a serial port at 115200 baud, 8 data bits, no parity, one stop
    bit, without flow control.

    Reads never block; a write waits at most 1 ms per byte, and one that times out is a failure.
    A device object is used from one thread at a time. Failures are reported to the current JUCE
    logger (reportError); a run of timed-out writes is reported once, at its first. A device
    that has gone (a read or write fails with EIO, say) is reported and disconnected.
*/
class TaJuceExternalDevice
{
public:
    TaJuceExternalDevice() = default;

    /** Closes the port when connected. */
    virtual ~TaJuceExternalDevice();

    /** Opens and sets up the port of this number (see TaJuceSerialPort for how numbers name
        devices); true when connected (also when it already was). A failed set-up leaves the
        port as opened; disconnect() or the destructor close it. */
    virtual bool connect (int portNumber);

    virtual void disconnect();

    /** The character the device sent (as readChar); when it sent none, toSend is written.
        0 when not connected. */
    virtual char poll (char toSend);

    /** Non-zero when the byte was written; 0 when the write failed or timed out. */
    virtual int writeChar (char ch);

    /** Reads up to 3 bytes without waiting and returns the first that is not 0, LF or CR;
        0 when there is none. The other bytes read are dropped. */
    virtual char readChar();

    virtual bool isConnected();

    /** Writes "TaJuceExternalDevice::reportError <context> 0x<error> <message>" for the last
        failure of the port to the current JUCE logger. */
    virtual void reportError (const char* context);

private:
    /** Reports a failed read or write, and disconnects when the device has gone. */
    void readOrWriteFailed (const char* context);

    std::unique_ptr<TaJuceSerialPort> m_port;
    bool m_writeTimedOut = false;       // the last write timed out (and was reported)

    JUCE_DECLARE_NON_COPYABLE (TaJuceExternalDevice)
};
