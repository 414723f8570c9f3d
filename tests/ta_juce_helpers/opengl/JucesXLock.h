#pragma once

#include <memory>

/** JUCE's own lock of its X connection (its ScopedXLock), held by the calling thread while this
    object lives: what JUCE's window and drawing code hold around their Xlib calls (tests). */
class JucesXLock
{
public:
    JucesXLock();
    ~JucesXLock();

private:
    struct Held;
    std::unique_ptr<Held> m_held;
};
