#pragma once

// A VST2 plug-in as a plain host loads it: the module's entry point called with the host's
// callback, the effect opened and prepared.

#include <pluginterfaces/vst2.x/aeffectx.h>   // fst, through the plug-in build's forwarding header

#include <functional>
#include <string>

namespace plainhost
{

/** One VST2 effect of a module, on the host's thread. The host callback answers for the one
    effect a process hosts at a time (the last one made). The module stays loaded. */
class PlainVst2Effect
{
public:
    /** What the host's callback answers beyond the fixed setup (2.4, 48 kHz, 256, the user
        interface's thread, sizeWindow): its vendor and product (none when null), and what it
        does when the plug-in asks for another editor size (nothing when empty). */
    struct HostAnswers
    {
        const char* vendor = nullptr;
        const char* product = nullptr;
        std::function<void (int, int)> sizeWindow;
    };

    explicit PlainVst2Effect (HostAnswers answers);
    ~PlainVst2Effect();

    /** The module loaded, its entry point (VSTPluginMain, else main) called, and an effect with
        an editor taken; then effOpen, the sample rate, the block size and effMainsChanged 1. */
    bool load (const std::string& path, std::string& error);

    VstIntPtr dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt);

    /** effMainsChanged 0, then effClose. */
    void close();

    AEffect* getEffect() const noexcept         { return effect; }
    void* getModule() const noexcept            { return module; }

    PlainVst2Effect (const PlainVst2Effect&) = delete;
    PlainVst2Effect& operator= (const PlainVst2Effect&) = delete;

private:
    static VstIntPtr hostCallback (AEffect*, int opcode, int index, VstIntPtr value, void* ptr, float);

    HostAnswers answers;
    void* module = nullptr;
    AEffect* effect = nullptr;
};

} // namespace plainhost
