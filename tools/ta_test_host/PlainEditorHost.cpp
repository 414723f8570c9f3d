#include "PlainEditorHost.h"

#include <pluginterfaces/vst2.x/aeffectx.h>   // fst, through the plug-in build's forwarding header

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>

namespace tahost
{

namespace
{
using Clock = std::chrono::steady_clock;
using namespace Steinberg;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256, idleMs = 20, maxChannels = 8;

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

template <typename Interface>
Interface* queryFrom (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

/** The module inside a bundle (<bundle>/Contents/x86_64-linux/<name>.so), or the path itself. */
std::string vst3ModulePath (const std::string& path)
{
    struct stat s {};
    if (::stat (path.c_str(), &s) != 0 || ! S_ISDIR (s.st_mode))
        return path;
    const std::string folder = path + "/Contents/x86_64-linux";
    std::string found;
    if (DIR* d = ::opendir (folder.c_str()))
    {
        while (dirent* e = ::readdir (d))
        {
            const std::string name = e->d_name;
            if (name.size() > 3 && name.compare (name.size() - 3, 3, ".so") == 0)
                found = folder + "/" + name;
        }
        ::closedir (d);
    }
    return found;
}

/** The host's objects live as long as the host: reference counts are not needed. */
#define TAHOST_NO_REFCOUNT \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

struct HostApplication final : public Vst::IHostApplication
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "ta_test_host";
        for (int i = 0;; ++i)
            if ((name[i] = (char16) text[i]) == 0)
                break;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override { *obj = nullptr; return kNotImplemented; }
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (sameIid (queried, FUnknown_iid) || sameIid (queried, Vst::IHostApplication_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TAHOST_NO_REFCOUNT
};

struct ComponentHandler final : public Vst::IComponentHandler
{
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (sameIid (queried, FUnknown_iid) || sameIid (queried, Vst::IComponentHandler_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TAHOST_NO_REFCOUNT
};

/** The view's frame with the run loop a Linux host gives its views: the plug-in's descriptors
    and timers served on the host's thread. */
struct Frame final : public IPlugFrame, public Linux::IRunLoop
{
    std::function<void (int, int)> resizeHostWindow;
    struct Handler { Linux::IEventHandler* handler; int fd; };
    struct Timer { Linux::ITimerHandler* handler; int periodMs; Clock::time_point due; };
    std::vector<Handler> handlers;
    std::vector<Timer> timers;

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* r) override
    {
        if (r == nullptr)
            return kInvalidArgument;
        if (resizeHostWindow)
            resizeHostWindow (r->getWidth(), r->getHeight());
        if (view != nullptr)
            view->onSize (r);
        return kResultTrue;
    }
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; }),
                        handlers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, (int) ms, Clock::now() + std::chrono::milliseconds (ms) });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    /** One turn of the run loop: readable descriptors' handlers, then the timers due. */
    void serve()
    {
        std::vector<pollfd> fds;
        for (auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });
        if (! fds.empty() && ::poll (fds.data(), fds.size(), 0) > 0)
        {
            const auto before = handlers;     // a callback may register or unregister
            for (size_t i = 0; i < fds.size() && i < before.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    before[i].handler->onFDIsSet (before[i].fd);
        }
        const auto now = Clock::now();
        const auto due = timers;
        for (auto& timer : due)
            if (timer.due <= now)
            {
                for (auto& t : timers)
                    if (t.handler == timer.handler)
                        t.due = now + std::chrono::milliseconds (t.periodMs);
                timer.handler->onTimer();
            }
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, IPlugFrame_iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        if (sameIid (iid, Linux::IRunLoop_iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TAHOST_NO_REFCOUNT
};

VstIntPtr vst2HostCallback (AEffect*, int opcode, int, VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
        case audioMasterVersion:                return 2400;
        case audioMasterGetSampleRate:          return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize:           return blockSize;
        case audioMasterGetCurrentProcessLevel: return 1;     // the user interface's thread
        case audioMasterSizeWindow:             return 1;     // the host's window follows at its next idle
        case audioMasterCanDo:
            return ptr != nullptr && std::strcmp ((const char*) ptr, "sizeWindow") == 0 ? 1 : 0;
        default:                                return 0;
    }
}
} // namespace

//==============================================================================
struct PlainEditorHost::Impl
{
    PluginFormatKind format;
    std::string path;

    // The host's X side.
    Display* display = nullptr;
    Window window = 0;
    bool windowDestroyed = false;

    // Audio: noise in, whatever out.
    std::vector<float> channels[2 * maxChannels];
    std::minstd_rand random { 7 };

    // VST2
    AEffect* effect = nullptr;
    bool vst2EditorOpen = false;

    // VST3
    HostApplication application;
    ComponentHandler componentHandler;
    Frame frame;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;
    int numIns = 0, numOuts = 0;

    VstIntPtr dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    void resizeWindow (int w, int h)
    {
        if (! windowDestroyed && w > 0 && h > 0)
        {
            XResizeWindow (display, window, (unsigned) w, (unsigned) h);
            XFlush (display);
        }
    }

    bool openWindow (std::string& error)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
        {
            error = "no X display (DISPLAY)";
            return false;
        }
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 640, 480, 0, 0, 0);
        XSelectInput (display, window, StructureNotifyMask | ExposureMask);
        XStoreName (display, window, "ta_test_host plain editor");
        XMapWindow (display, window);
        for (XEvent e;;)
        {
            XNextEvent (display, &e);
            if (e.type == MapNotify)
                break;
        }
        XSync (display, False);
        return true;
    }

    bool loadVst2 (std::string& error)
    {
        void* module = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            error = std::string ("cannot load the module: ") + ::dlerror();
            return false;
        }
        using Entry = AEffect* (*) (audioMasterCallback);
        auto entry = (Entry) ::dlsym (module, "VSTPluginMain");
        effect = entry != nullptr ? entry ((audioMasterCallback) vst2HostCallback) : nullptr;
        if (effect == nullptr || effect->magic != kEffectMagic || (effect->flags & effFlagsHasEditor) == 0)
        {
            error = "the module gave no VST2 effect with an editor";
            effect = nullptr;
            return false;
        }
        numIns = std::min (effect->numInputs, maxChannels);
        numOuts = std::min (effect->numOutputs, maxChannels);
        dispatch (effOpen, 0, 0, nullptr, 0.0f);
        dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
        dispatch (effSetBlockSize, 0, blockSize, nullptr, 0.0f);
        dispatch (effMainsChanged, 0, 1, nullptr, 0.0f);
        return true;
    }

    bool loadVst3 (std::string& error)
    {
        const auto modulePath = vst3ModulePath (path);
        void* module = ::dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            error = std::string ("cannot load the module: ") + ::dlerror();
            return false;
        }
        if (auto moduleEntry = (bool (*) (void*)) ::dlsym (module, "ModuleEntry"); moduleEntry == nullptr || ! moduleEntry (module))
        {
            error = "no ModuleEntry, or it failed";
            return false;
        }
        auto getFactory = (IPluginFactory* (*)()) ::dlsym (module, "GetPluginFactory");
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
        {
            error = "no plug-in factory";
            return false;
        }
        if (auto* factory3 = queryFrom<IPluginFactory3> (factory, IPluginFactory3_iid))
        {
            factory3->setHostContext (&application);
            factory3->release();
        }
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid, (void**) &component);
        }
        if (component == nullptr || component->initialize (&application) != kResultOk)
        {
            error = "no audio module could be made";
            return false;
        }
        TUID controllerId {};
        if (component->getControllerClassId (controllerId) == kResultOk)
            factory->createInstance (controllerId, Vst::IEditController_iid, (void**) &controller);
        if (controller == nullptr || controller->initialize (&application) != kResultOk)
        {
            error = "no edit controller could be made";
            return false;
        }
        controller->setComponentHandler (&componentHandler);
        componentPoint = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerPoint = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        const auto channelsOf = [this] (Vst::BusDirection direction)
        {
            Vst::BusInfo info {};
            return component->getBusCount (Vst::kAudio, direction) > 0
                       && component->getBusInfo (Vst::kAudio, direction, 0, info) == kResultOk
                     ? std::min ((int) info.channelCount, maxChannels) : 0;
        };
        numIns = channelsOf (Vst::kInput);
        numOuts = channelsOf (Vst::kOutput);

        processor = queryFrom<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        if (processor != nullptr)
        {
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
            processor->setupProcessing (setup);
        }
        component->setActive (true);
        if (processor != nullptr)
            processor->setProcessing (true);
        return true;
    }

    void processBlock()
    {
        float* ins[maxChannels] = {};
        float* outs[maxChannels] = {};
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
        else if (processor != nullptr)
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
            data.numInputs = numIns > 0 ? 1 : 0;
            data.numOutputs = numOuts > 0 ? 1 : 0;
            data.inputs = &in;
            data.outputs = &out;
            processor->process (data);
        }
    }

    /** The host's own events, read and let go (a toolkit would handle them). */
    void pumpOwnEvents()
    {
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);
        }
    }

    void collectChildren (Window parent, std::vector<unsigned long>& into)
    {
        Window root = 0, parentOf = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, parent, &root, &parentOf, &children, &count) == 0)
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
    impl->frame.resizeHostWindow = [this] (int w, int h) { impl->resizeWindow (w, h); };
}

PlainEditorHost::~PlainEditorHost()
{
    closeEditor();
    deleteInstance();
    if (impl->display != nullptr)
    {
        if (! impl->windowDestroyed)
            XDestroyWindow (impl->display, impl->window);
        XCloseDisplay (impl->display);
    }
}

bool PlainEditorHost::open (std::string& error)
{
    if (! impl->openWindow (error))
        return false;
    return impl->format == PluginFormatKind::vst2 ? impl->loadVst2 (error) : impl->loadVst3 (error);
}

bool PlainEditorHost::openEditor (std::string& error)
{
    auto& m = *impl;
    if (m.effect != nullptr)
    {
        if (m.dispatch (effEditOpen, 0, 0, (void*) m.window, 0.0f) == 0)
        {
            error = "effEditOpen refused";
            return false;
        }
        m.vst2EditorOpen = true;
        ERect* rect = nullptr;
        m.dispatch (effEditGetRect, 0, 0, &rect, 0.0f);
        if (rect != nullptr)
            m.resizeWindow (rect->right - rect->left, rect->bottom - rect->top);
        return true;
    }

    if (m.controller == nullptr)
    {
        error = "no instance";
        return false;
    }
    m.view = m.controller->createView (Vst::ViewType::kEditor);
    if (m.view == nullptr || m.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        error = "no X11 editor view";
        return false;
    }
    m.view->setFrame (&m.frame);
    ViewRect size {};
    if (m.view->getSize (&size) == kResultOk)
        m.resizeWindow (size.getWidth(), size.getHeight());
    if (m.view->attached ((void*) m.window, kPlatformTypeX11EmbedWindowID) != kResultOk)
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
            m.frame.serve();
        }
        m.pumpOwnEvents();
        std::this_thread::sleep_for (std::chrono::milliseconds (idleMs));
    }
    while (Clock::now() < end);
}

void PlainEditorHost::movePointerAcrossEditor()
{
    auto& m = *impl;
    for (int step = 0; step <= 20; ++step)
    {
        XTestFakeMotionEvent (m.display, -1, 10 + step * 20, 60 + step * 8, CurrentTime);
        XFlush (m.display);
        idleFor (idleMs);
    }
}

void PlainEditorHost::destroyHostWindow()
{
    auto& m = *impl;
    if (m.windowDestroyed)
        return;
    m.windowDestroyed = true;
    XDestroyWindow (m.display, m.window);
    XSync (m.display, False);
}

std::vector<unsigned long> PlainEditorHost::findPluginWindows()
{
    std::vector<unsigned long> windows;
    if (! impl->windowDestroyed)
        impl->collectChildren (impl->window, windows);
    return windows;
}

void PlainEditorHost::closeEditor()
{
    auto& m = *impl;
    if (m.effect != nullptr && m.vst2EditorOpen)
    {
        m.vst2EditorOpen = false;
        m.dispatch (effEditClose, 0, 0, nullptr, 0.0f);
    }
    if (m.view != nullptr)
    {
        m.view->removed();
        m.view->setFrame (nullptr);
        m.view->release();
        m.view = nullptr;
    }
}

void PlainEditorHost::deleteInstance()
{
    auto& m = *impl;
    if (m.effect != nullptr)
    {
        m.dispatch (effMainsChanged, 0, 0, nullptr, 0.0f);
        m.dispatch (effClose, 0, 0, nullptr, 0.0f);
        m.effect = nullptr;
    }
    if (m.component != nullptr)
    {
        if (m.processor != nullptr)
            m.processor->setProcessing (false);
        m.component->setActive (false);
        if (m.componentPoint != nullptr && m.controllerPoint != nullptr)
        {
            m.componentPoint->disconnect (m.controllerPoint);
            m.controllerPoint->disconnect (m.componentPoint);
        }
        for (auto* object : { (FUnknown*) m.processor, (FUnknown*) m.componentPoint, (FUnknown*) m.controllerPoint })
            if (object != nullptr)
                object->release();
        m.processor = nullptr;
        m.componentPoint = m.controllerPoint = nullptr;
        if (m.controller != nullptr)
        {
            m.controller->terminate();
            m.controller->release();
            m.controller = nullptr;
        }
        m.component->terminate();
        m.component->release();
        m.component = nullptr;
    }
    if (m.factory != nullptr)
    {
        m.factory->release();
        m.factory = nullptr;
    }
}

unsigned long PlainEditorHost::getHostWindow() const noexcept
{
    return impl->window;
}

void destroyWindowAsAnotherClient (unsigned long window)
{
    if (Display* other = XOpenDisplay (nullptr))
    {
        XDestroyWindow (other, (Window) window);
        XSync (other, False);
        XCloseDisplay (other);
    }
}

} // namespace tahost
