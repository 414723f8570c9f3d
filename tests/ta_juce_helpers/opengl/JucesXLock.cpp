// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): JUCE's X lock is
// declared only with JUCE's X headers.
#include "JucesXLock.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct JucesXLock::Held
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
};

JucesXLock::JucesXLock() : m_held (std::make_unique<Held>()) {}
JucesXLock::~JucesXLock() = default;
