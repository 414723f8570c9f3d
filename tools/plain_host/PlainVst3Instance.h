#pragma once

// A VST3 plug-in as a plain host loads it: the module's entry, the factory's audio module and
// edit controller made, connected and prepared, the interfaces called directly.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include "PlainComponentHandler.h"
#include "PlainHostApplication.h"

#include <string>

namespace plainhost
{

/** One instance of a VST3 plug-in, on the host's thread. The module stays loaded. */
class PlainVst3Instance
{
public:
    /** `hostName` is what the host's application object says (a literal). */
    explicit PlainVst3Instance (const char* hostName);
    ~PlainVst3Instance();

    /** The module inside a bundle (<bundle>/Contents/x86_64-linux/<name>.so), or the path itself. */
    static std::string modulePath (const std::string& bundleOrModule);

    /** The bundle's module loaded and its ModuleEntry called; the factory given the host's
        application; its first audio module made with its edit controller (given the host's
        component handler), both initialised and connected; the processing set up (48 kHz,
        256) and the audio module activated. */
    bool load (const std::string& bundleOrModule, std::string& error);

    /** IAudioProcessor::setProcessing (true). */
    void startProcessing();

    /** The processing stopped (when started), the audio module deactivated, the two
        disconnected, terminated and released, and the factory released. */
    void end();

    /** The module's ModuleExit, after end(). */
    void exitModule();

    Steinberg::Vst::IComponent* getComponent() const noexcept           { return component; }
    Steinberg::Vst::IEditController* getController() const noexcept     { return controller; }
    Steinberg::Vst::IAudioProcessor* getProcessor() const noexcept      { return processor; }
    PlainComponentHandler& getComponentHandler() noexcept               { return componentHandler; }
    void* getModule() const noexcept                                    { return module; }

    PlainVst3Instance (const PlainVst3Instance&) = delete;
    PlainVst3Instance& operator= (const PlainVst3Instance&) = delete;

private:
    PlainHostApplication application;
    PlainComponentHandler componentHandler;
    void* module = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    bool processing = false;
};

} // namespace plainhost
