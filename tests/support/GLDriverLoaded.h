#pragma once

// Whether a GL driver of Mesa's is loaded in the process: the process-end tests of the drawing
// layer and the test host's editor_quit check load it and unload it where a host does.

#include <cstring>

#include <link.h>

namespace tatest
{
/** Whether a GL driver of Mesa's (a "<name>_dri.so") is loaded in the process. */
inline bool isGLDriverLoaded()
{
    bool loaded = false;
    ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) -> int
    {
        if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, "_dri.so") != nullptr)
            *static_cast<bool*> (data) = true;
        return 0;
    }, &loaded);
    return loaded;
}
} // namespace tatest
