#pragma once

// The machine's load average, printed beside a benchmark's figures.

#include <fstream>
#include <string>

namespace bench
{
/** The 1, 5 and 15 minute load averages from /proc/loadavg, or "unknown". */
inline std::string loadAverage()
{
    std::ifstream f ("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a.empty() ? std::string ("unknown") : a + " " + b + " " + c + " (1, 5, 15 min)";
}
} // namespace bench
