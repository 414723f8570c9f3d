#include "Vst2Direct.h"

#include <atomic>
#include <cstring>
#include <pluginterfaces/vst2.x/aeffectx.h>

namespace tahost
{

static void fillArrangement (VstSpeakerArrangement& arrangement, int numChannels)
{
    std::memset (&arrangement, 0, sizeof (arrangement));
    arrangement.numChannels = numChannels;

    if (numChannels == 1)
    {
        arrangement.type = kSpeakerArrMono;
        arrangement.speakers[0].type = kSpeakerM;
    }
    else
    {
        arrangement.type = kSpeakerArrStereo;
        arrangement.speakers[0].type = kSpeakerL;
        arrangement.speakers[1].type = kSpeakerR;
    }
}

long vst2SetSpeakerArrangement (void* aeffect, int numInputs, int numOutputs)
{
    auto* effect = static_cast<AEffect*> (aeffect);

    if (effect == nullptr || effect->dispatcher == nullptr)
        return 0;

    VstSpeakerArrangement in, out;
    fillArrangement (in, numInputs);
    fillArrangement (out, numOutputs);

    return (long) effect->dispatcher (effect, effSetSpeakerArrangement, 0,
                                      (VstIntPtr) &in, &out, 0.0f);
}

bool vst2GetSpeakerArrangement (void* aeffect, int& numInputs, int& numOutputs)
{
    auto* effect = static_cast<AEffect*> (aeffect);

    if (effect == nullptr || effect->dispatcher == nullptr)
        return false;

    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;

    effect->dispatcher (effect, effGetSpeakerArrangement, 0, (VstIntPtr) &in, &out, 0.0f);

    if (in == nullptr || out == nullptr)
        return false;

    numInputs = in->numChannels;
    numOutputs = out->numChannels;
    return true;
}

long vst2SetParameterFromText (void* aeffect, int index, const juce::String& text)
{
    auto* effect = static_cast<AEffect*> (aeffect);

    if (effect == nullptr || effect->dispatcher == nullptr)
        return 0;

    // The plug-in reads the text and does not write to it.
    juce::HeapBlock<char> buffer (text.getNumBytesAsUTF8() + 1, true);
    text.copyToUTF8 (buffer.get(), text.getNumBytesAsUTF8() + 1);
    return (long) effect->dispatcher (effect, effString2Parameter, index, 0, buffer.get(), 0.0f);
}

namespace
{
// The wrapped plug-in's own dispatcher and the call to make as the next editor call begins.
// Never destroyed: the host's threads may call in while the process ends.
std::atomic<AEffectDispatcherProc> wrappedDispatcher { nullptr };
std::atomic<void (*)()> onNextEditorCall { nullptr };

VstIntPtr noteEditorCalls (AEffect* effect, int opcode, int index, VstIntPtr value, void* const ptr, float opt)
{
    if (opcode == effEditGetRect || opcode == effEditOpen)
        if (auto* onCall = onNextEditorCall.exchange (nullptr))
            onCall();

    return wrappedDispatcher.load() (effect, opcode, index, value, ptr, opt);
}
} // namespace

void vst2NoteNextEditorCall (void* aeffect, void (*onCall)())
{
    auto* effect = static_cast<AEffect*> (aeffect);
    if (effect == nullptr || effect->dispatcher == nullptr)
        return;

    if (effect->dispatcher != noteEditorCalls)
    {
        wrappedDispatcher = effect->dispatcher;
        effect->dispatcher = noteEditorCalls;
    }
    onNextEditorCall = onCall;
}

} // namespace tahost
