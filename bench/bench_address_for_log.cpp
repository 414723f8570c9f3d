// Prints what the log's form of an address costs (ta::quotedAddressForLog) for long values made
// to make it work: a server's Location header or a stored setting may be long and is the
// sender's to shape. Every pattern fills about 64 KiB, the fetch worker's reply cap; each call
// should take time in proportion to the length, well under a millisecond per kilobyte.

#include "ta_juce_helpers/core/TaJuceText.h"

#include <chrono>
#include <cstdio>

int main()
{
    // (authorities with passwords after every "://", nested schemes with '@', escapes, IPv6
    // brackets, every part of an address, bare "://")
    for (const char* unit : { "jdoe:S3cret://", "ht@tps://jdoe:S3cret,", "jdoe@x://", "%40jdoe:S3cret/",
                              "[::1]:S3cret]://", "a://jdoe:S3cret@h?q#f/", "://" })
    {
        juce::String address = "https://";
        while (address.length() < 65536)
            address << unit;

        constexpr int calls = 20;
        size_t shownLength = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            shownLength += (size_t) ta::quotedAddressForLog (address).length();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        std::printf ("%-26s %6d characters: %8.3f ms per call (shown: %zu characters)\n", unit, address.length(),
                     elapsed.count() / calls, shownLength / calls);
    }
    return 0;
}
