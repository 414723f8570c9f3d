#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/platform/TaJuceSerialPort.h"

#include <memory>

/** Exchanges single characters with an external device (a hardware controller that sends
    one-letter commands, say) on a serial port at 115200 baud, 8 data bits, no parity, one stop
    bit, without flow control.

    Reads never block; a write waits at most 1 ms per byte. A device object is used from one
    thread at a time. Failures are reported to the current JUCE logger (reportError).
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

    /** Non-zero when the byte was written. */
    virtual int writeChar (char ch);

    /** Reads up to 3 bytes without waiting and returns the first that is not 0, LF or CR;
        0 when there is none. The other bytes read are dropped. */
    virtual char readChar();

    virtual bool isConnected();

    /** Writes "TaJuceExternalDevice::reportError <context> 0x<error> <message>" for the last
        failure of the port to the current JUCE logger. */
    virtual void reportError (const char* context);

private:
    std::unique_ptr<TaJuceSerialPort> m_port;

    JUCE_DECLARE_NON_COPYABLE (TaJuceExternalDevice)
};
