#include "ta_juce_helpers/platform/TaJuceExternalDevice.h"

#include <cerrno>
#include <cstdio>

TaJuceExternalDevice::~TaJuceExternalDevice()
{
    if (isConnected())
        disconnect();

    m_port.reset();
}

bool TaJuceExternalDevice::isConnected()
{
    return m_port != nullptr && m_port->isOpen();
}

bool TaJuceExternalDevice::connect (int portNumber)
{
    if (isConnected())
        return true;

    if (m_port == nullptr)
        m_port = std::make_unique<TaJuceSerialPort>();

    m_writeTimedOut = false;

    // A failed open shows at the first step that needs the port.
    m_port->open (portNumber);

    if (! m_port->setQueueSizes (1024, 1024))
    {
        reportError ("connect SetupComm");
        return false;
    }

    TaJuceSerialPort::Timeouts timeouts;
    timeouts.readInterval = TaJuceSerialPort::readIntervalReturnAtOnce;
    timeouts.readTotalMultiplier = 0;
    timeouts.readTotalConstant = 0;
    timeouts.writeTotalMultiplier = 1;
    timeouts.writeTotalConstant = 0;

    if (! m_port->setTimeouts (timeouts))
    {
        reportError ("connect SetCommTimeouts");
        return false;
    }

    TaJuceSerialPort::Settings settings;

    if (! m_port->getSettings (settings))
    {
        reportError ("connect GetCommState");
        return false;
    }

    settings.baudRate = 115200;
    settings.dataBits = 8;
    settings.parity = TaJuceSerialPort::Parity::none;
    settings.stopBits = TaJuceSerialPort::StopBits::one;
    settings.binary = true;
    settings.parityCheck = false;
    settings.ctsFlowControl = false;
    settings.dsrFlowControl = false;
    settings.dtrOn = false;
    settings.rtsOn = false;

    if (! m_port->setSettings (settings))
    {
        reportError ("connect SetCommState");
        return false;
    }

    if (! m_port->getSettings (settings))
    {
        reportError ("connect GetCommState");
        return false;
    }

    return true;
}

void TaJuceExternalDevice::disconnect()
{
    if (isConnected())
        m_port->close();
}

int TaJuceExternalDevice::writeChar (char ch)
{
    const int written = m_port != nullptr ? m_port->write (&ch, 1) : -1;

    if (written == 1)
    {
        m_writeTimedOut = false;
        return 1;
    }

    if (written == 0)
    {
        // A device that reads nothing times out every write (every poll): the first says so.
        if (! m_writeTimedOut)
            reportError ("writeChar");

        m_writeTimedOut = true;
        return 0;
    }

    readOrWriteFailed ("writeChar");
    return 0;
}

void TaJuceExternalDevice::readOrWriteFailed (const char* context)
{
    reportError (context);

    if (m_port != nullptr && TaJuceSerialPort::isDeviceGone (m_port->getLastError()))
        disconnect();
}

char TaJuceExternalDevice::readChar()
{
    if (! isConnected())
        return 0;

    char buffer[3] = { 0, 0, 0 };

    if (m_port->read (buffer, (int) sizeof (buffer)) < 0)
    {
        readOrWriteFailed ("readChar");
        return 0;
    }

    for (char c : buffer)
        if (c != 0 && c != '\n' && c != '\r')
            return c;

    return 0;
}

char TaJuceExternalDevice::poll (char toSend)
{
    if (! isConnected())
        return 0;

    const char received = readChar();

    if (received == 0)
        writeChar (toSend);

    return received;
}

void TaJuceExternalDevice::reportError (const char* context)
{
    const int error = m_port != nullptr && m_port->getLastError() != 0 ? m_port->getLastError() : EBADF;
    const auto message = TaJuceSerialPort::getErrorMessage (error);

    char text[1024];
    std::snprintf (text, sizeof (text), "TaJuceExternalDevice::reportError %s 0x%x %s",
                   context != nullptr ? context : "", (unsigned) error,
                   message.isNotEmpty() ? message.toRawUTF8() : "NULL");

    juce::Logger::writeToLog (juce::String::fromUTF8 (text));
}
