/*
 * Loads a VST3 module and builds one plug-in from it. load() resolves the bundle path, runs
 * ModuleEntry and takes the factory. It then makes the first audio module and its controller,
 * connects them, sets up processing and activates the module. end() undoes this in reverse order,
 * exitModule() calls ModuleExit afterwards, and the destructor runs end().
 */
#include "PlainVst3Instance.h"

#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace plainhost
{
using namespace Steinberg;

PlainVst3Instance::PlainVst3Instance (const char* hostName) : application (hostName) {}

PlainVst3Instance::~PlainVst3Instance()
{
    // end() checks each pointer, so it also cleans up after a load() that stopped partway.
    end();
}

std::string PlainVst3Instance::modulePath (const std::string& path)
{
    struct stat s {};
    // A path that cannot be stat'ed, or is not a directory, is taken as the module file itself.
    if (::stat (path.c_str(), &s) != 0 || ! S_ISDIR (s.st_mode))
        return path;
    const std::string folder = path + "/Contents/x86_64-linux";
    std::string found;
    if (DIR* d = ::opendir (folder.c_str()))
    {
        while (dirent* e = ::readdir (d))
        {
            const std::string name = e->d_name;
            // Every name ending in ".so" overwrites found, so with several the last one readdir
            // lists wins. With none, or no folder, an empty string is returned.
            if (name.size() > 3 && name.compare (name.size() - 3, 3, ".so") == 0)
                found = folder + "/" + name;
        }
        ::closedir (d);
    }
    return found;
}

bool PlainVst3Instance::load (const std::string& bundleOrModule, std::string& error)
{
    module = ::dlopen (modulePath (bundleOrModule).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        error = std::string ("cannot load the module: ") + ::dlerror();
        return false;
    }
    // ModuleEntry gets the module handle and must return true before the factory is used.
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
    // Only IPluginFactory3 takes a host context; the reference queryFrom added is released right
    // after.
    if (auto* factory3 = queryFrom<IPluginFactory3> (factory, IPluginFactory3_iid))
    {
        factory3->setHostContext (&application);
        factory3->release();
    }
    // The loop condition stops at the first class in the audio effect category that was actually
    // created.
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
    // The controller is made from the class id that the component names. If the component names
    // none, the controller stays null and load() fails below.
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
    // The two are connected both ways only when both expose IConnectionPoint.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }
    processor = queryFrom<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
    if (processor != nullptr)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        processor->setupProcessing (setup);
    }
    // Activation comes after setupProcessing, so the module is active with 32-bit realtime
    // processing at 48 kHz and 256 samples.
    component->setActive (true);
    return true;
}

void PlainVst3Instance::startProcessing()
{
    if (processor != nullptr)
    {
        processor->setProcessing (true);
        processing = true;
    }
}

void PlainVst3Instance::end()
{
    if (component != nullptr)
    {
        // setProcessing (false) is sent only when startProcessing() succeeded.
        if (processing)
            processor->setProcessing (false);
        processing = false;
        component->setActive (false);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        // The references added by queryFrom are released before the objects they came from are
        // terminated.
        for (auto* object : { (FUnknown*) processor, (FUnknown*) componentPoint, (FUnknown*) controllerPoint })
            if (object != nullptr)
                object->release();
        processor = nullptr;
        componentPoint = controllerPoint = nullptr;
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
            controller = nullptr;
        }
        // The component is terminated last, after its controller.
        component->terminate();
        component->release();
        component = nullptr;
    }
    // The factory is released even when no component was made.
    if (factory != nullptr)
    {
        factory->release();
        factory = nullptr;
    }
}

void PlainVst3Instance::exitModule()
{
    // ModuleExit is called only if the module exports it; the handle itself is kept open.
    if (module != nullptr)
        if (auto moduleExit = (bool (*)()) ::dlsym (module, "ModuleExit"))
            moduleExit();
}

} // namespace plainhost
