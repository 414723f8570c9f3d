/*
 * Hosts one plug-in directly through the VST2 or VST3 interfaces, without JUCE's hosting, in a
 * bare X window. open() makes the window and loads the module, and openEditor() embeds the
 * plug-in's editor in that window. idleFor() then loops over one block of noise, the VST2 editor's
 * idle or the VST3 frame's serve(), and the window's event pump. The destructor closes the editor,
 * deletes the instance, then closes the window. VST3 parameter values go either straight to the
 * controller or, queued, into the next processed block.
 */
#include "PlainEditorHost.h"

#include "PlainHostWindow.h"
#include "PlainMemoryStream.h"
#include "PlainParameterChanges.h"
#include "PlainPlugFrame.h"
#include "PlainVst2Effect.h"
#include "PlainVst3Instance.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace tahost
{

namespace
{
using Clock = std::chrono::steady_clock;
using namespace Steinberg;
using plainhost::blockSize;

// idleMs is both the sleep between loop passes and the pause after each fake pointer step. Each
// direction gets at most 8 channels.
constexpr int idleMs = 20, maxChannels = 8;
} // namespace

//==============================================================================
struct PlainEditorHost::Impl
{
    PluginFormatKind format;
    std::string path;

    // The host's X side.
    plainhost::PlainHostWindow host;

    // Audio: noise in, whatever out.
    std::vector<float> channels[2 * maxChannels];
    // A fixed seed gives the same noise on every run.
    std::minstd_rand random { 7 };
    int numIns = 0, numOuts = 0;

    // VST2: the host's callback answers no more than the fixed setup
    plainhost::PlainVst2Effect vst2 { plainhost::PlainVst2Effect::HostAnswers {} };
    // Non-null only for a loaded VST2 plug-in; processing and the editor calls test it to tell the
    // formats apart.
    AEffect* effect = nullptr;
    // Set only while a VST2 editor is open, so effEditIdle and effEditClose reach only an open
    // editor.
    bool vst2EditorOpen = false;

    // VST3
    plainhost::PlainVst3Instance vst3 { "ta_test_host" };
    plainhost::PlainPlugFrame frame;
    plainhost::PlainParameterChanges parameterChanges;
    // Held from createView until closeEditor releases it.
    IPlugView* view = nullptr;

    VstIntPtr dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt)
    {
        return vst2.dispatch (opcode, index, value, ptr, opt);
    }

    bool loadVst2 (std::string& error)
    {
        if (! vst2.load (path, error))
            return false;
        effect = vst2.getEffect();
        // Clamped to the 8 buffers each side has.
        numIns = std::min (effect->numInputs, maxChannels);
        numOuts = std::min (effect->numOutputs, maxChannels);
        return true;
    }

    bool loadVst3 (std::string& error)
    {
        if (! vst3.load (path, error))
            return false;
        auto* component = vst3.getComponent();
        // Only the first audio bus of each direction is fed. A bus that is missing, or whose info
        // cannot be read, counts as zero channels.
        const auto channelsOf = [component] (Vst::BusDirection direction)
        {
            Vst::BusInfo info {};
            return component->getBusCount (Vst::kAudio, direction) > 0
                       && component->getBusInfo (Vst::kAudio, direction, 0, info) == kResultOk
                     ? std::min ((int) info.channelCount, maxChannels) : 0;
        };
        numIns = channelsOf (Vst::kInput);
        numOuts = channelsOf (Vst::kOutput);
        vst3.startProcessing();
        return true;
    }

    void processBlock()
    {
        float* ins[maxChannels] = {};
        float* outs[maxChannels] = {};
        // Fresh noise at a quarter of full scale for every block.
        std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
        for (int c = 0; c < numIns; ++c)
        {
            ins[c] = channels[c].data();
            for (auto& s : channels[c])
                s = noise (random);
        }
        for (int c = 0; c < numOuts; ++c)
            outs[c] = channels[maxChannels + c].data();

        if (effect != nullptr)
        {
            effect->processReplacing (effect, ins, outs, blockSize);
        }
        else if (auto* processor = vst3.getProcessor())
        {
            Vst::AudioBusBuffers in {}, out {};
            in.numChannels = numIns;
            in.channelBuffers32 = ins;
            out.numChannels = numOuts;
            out.channelBuffers32 = outs;
            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            // A side with no channels is passed as no bus at all.
            data.numInputs = numIns > 0 ? 1 : 0;
            data.numOutputs = numOuts > 0 ? 1 : 0;
            data.inputs = &in;
            data.outputs = &out;
            // Hands the changes queued by setForNextBlock to this block.
            parameterChanges.takeForBlock();
            data.inputParameterChanges = &parameterChanges;
            processor->process (data);
        }
    }

    // Depth first: each child is pushed, then its own children, so the list holds every window
    // below parent. The child list is copied and freed before the recursion.
    void collectChildren (Window parent, std::vector<unsigned long>& into)
    {
        Window root = 0, parentOf = 0, *children = nullptr;
        unsigned int count = 0;
        // XQueryTree returns zero on failure, e.g. for a window that is already gone; nothing is
        // added then.
        if (XQueryTree (host.getDisplay(), parent, &root, &parentOf, &children, &count) == 0)
            return;
        std::vector<Window> found (children, children + count);
        if (children != nullptr)
            XFree (children);
        for (auto child : found)
        {
            into.push_back (child);
            collectChildren (child, into);
        }
    }
};

//==============================================================================
PlainEditorHost::PlainEditorHost (PluginFormatKind format, std::string pluginPath)
    : impl (std::make_unique<Impl>())
{
    impl->format = format;
    impl->path = std::move (pluginPath);
    for (auto& c : impl->channels)
        c.assign (blockSize, 0.0f);
    // The VST3 frame's resize requests resize the host window. The lambda captures this, which is
    // safe because the frame lives inside impl.
    impl->frame.resizeHostWindow = [this] (int w, int h) { impl->host.resize (w, h); };
}

PlainEditorHost::~PlainEditorHost()
{
    closeEditor();
    deleteInstance();
    impl->host.close();
}

bool PlainEditorHost::open (std::string& error)
{
    if (! impl->host.open ("ta_test_host plain editor", error))
        return false;
    return impl->format == PluginFormatKind::vst2 ? impl->loadVst2 (error) : impl->loadVst3 (error);
}

bool PlainEditorHost::openEditor (std::string& error)
{
    auto& m = *impl;
    const auto window = (void*) m.host.getWindow();
    if (m.effect != nullptr)
    {
        // An effEditOpen result of 0 counts as a refusal.
        if (m.dispatch (effEditOpen, 0, 0, window, 0.0f) == 0)
        {
            error = "effEditOpen refused";
            return false;
        }
        m.vst2EditorOpen = true;
        ERect* rect = nullptr;
        // effEditGetRect hands back a pointer to the plug-in's rectangle; left 0 and right 400,
        // for example, give a width of 400.
        m.dispatch (effEditGetRect, 0, 0, &rect, 0.0f);
        if (rect != nullptr)
            m.host.resize (rect->right - rect->left, rect->bottom - rect->top);
        return true;
    }

    auto* controller = m.vst3.getController();
    if (controller == nullptr)
    {
        error = "no instance";
        return false;
    }
    m.view = controller->createView (Vst::ViewType::kEditor);
    // Only a view that embeds in an X11 window id can be attached to the host window.
    if (m.view == nullptr || m.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        error = "no X11 editor view";
        return false;
    }
    // The frame is set before attached(), so the view can ask for resizes as soon as it opens; the
    // window first takes the view's own size.
    m.view->setFrame (&m.frame);
    ViewRect size {};
    if (m.view->getSize (&size) == kResultOk)
        m.host.resize (size.getWidth(), size.getHeight());
    if (m.view->attached (window, kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        error = "the view was not attached";
        return false;
    }
    return true;
}

void PlainEditorHost::idleFor (int milliseconds)
{
    auto& m = *impl;
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
    // A do-while, so even 0 ms runs one pass: one block, one idle, one pump. 100 ms gives about
    // five passes of 20 ms sleep each.
    do
    {
        m.processBlock();
        if (m.effect != nullptr)
        {
            if (m.vst2EditorOpen)
                m.dispatch (effEditIdle, 0, 0, nullptr, 0.0f);
        }
        else
        {
            // VST3 has no idle call; the frame's serve() runs in its place.
            m.frame.serve();
        }
        m.host.pump();
        std::this_thread::sleep_for (std::chrono::milliseconds (idleMs));
    }
    while (Clock::now() < end);
}

void PlainEditorHost::movePointerAcrossEditor()
{
    auto* display = impl->host.getDisplay();
    // 21 steps in root-window coordinates, from (10, 60) to (410, 220), with an idle pass after
    // each.
    for (int step = 0; step <= 20; ++step)
    {
        XTestFakeMotionEvent (display, -1, 10 + step * 20, 60 + step * 8, CurrentTime);
        XFlush (display);
        idleFor (idleMs);
    }
}

void PlainEditorHost::destroyHostWindow()
{
    impl->host.destroyWindow();
}

std::vector<unsigned long> PlainEditorHost::findPluginWindows()
{
    std::vector<unsigned long> windows;
    // After destroyHostWindow there is nothing to walk, and the list stays empty.
    if (! impl->host.isWindowDestroyed())
        impl->collectChildren (impl->host.getWindow(), windows);
    return windows;
}

long long PlainEditorHost::findParameter (const std::string& title)
{
    auto* controller = impl->vst3.getController();
    if (controller == nullptr)
        return -1;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) != kResultOk)
            continue;
        std::string text;
        // The title is UTF-16 and each unit is cut to a char, so only ASCII titles match exactly.
        for (auto c : info.title)
        {
            if (c == 0)
                break;
            text += (char) c;
        }
        // The first parameter whose title matches wins; -1 means none matched or there is no
        // controller.
        if (text == title)
            return info.id;
    }
    return -1;
}

void PlainEditorHost::setOnController (unsigned int id, double value)
{
    // Only the edit controller is told; nothing reaches the processor this way.
    if (auto* controller = impl->vst3.getController())
        controller->setParamNormalized (id, value);
}

void PlainEditorHost::setForNextBlock (unsigned int id, double value)
{
    impl->parameterChanges.set (id, value);
}

bool PlainEditorHost::saveState (std::string& state, std::string& error)
{
    auto* component = impl->vst3.getComponent();
    plainhost::PlainMemoryStream stream;
    if (component == nullptr || component->getState (&stream) != kResultOk)
    {
        error = "the audio module saved no state";
        return false;
    }
    state = stream.getBytes();
    return true;
}

std::map<unsigned int, double> PlainEditorHost::getToldValues() const
{
    std::map<unsigned int, double> told;
    // Copies the values the plug-in told the host's component handler into an ordered map.
    for (auto& [id, value] : impl->vst3.getComponentHandler().getToldValues())
        told[id] = value;
    return told;
}

void PlainEditorHost::closeEditor()
{
    auto& m = *impl;
    // The flag is cleared here and the view set to null below, so a second call does nothing.
    if (m.effect != nullptr && m.vst2EditorOpen)
    {
        m.vst2EditorOpen = false;
        m.dispatch (effEditClose, 0, 0, nullptr, 0.0f);
    }
    if (m.view != nullptr)
    {
        // removed() runs before the frame is dropped, so the view leaves the window while it still
        // has its frame.
        m.view->removed();
        m.view->setFrame (nullptr);
        m.view->release();
        m.view = nullptr;
    }
}

void PlainEditorHost::deleteInstance()
{
    auto& m = *impl;
    m.vst2.close();
    m.effect = nullptr;
    m.vst3.end();
}

unsigned long PlainEditorHost::getHostWindow() const noexcept
{
    return impl->host.getWindow();
}

void destroyWindowAsAnotherClient (unsigned long window)
{
    // A separate connection destroys the window, as another client would, and XSync waits for the
    // server before the connection closes. If no display opens, nothing happens.
    if (Display* other = XOpenDisplay (nullptr))
    {
        XDestroyWindow (other, (Window) window);
        XSync (other, False);
        XCloseDisplay (other);
    }
}

} // namespace tahost
