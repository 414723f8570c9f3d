#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The interface through which an outside dispatcher can drive a plug-in instance: open its
    menu, pass command texts, resize its editor's window, fetch a listing of its parameters,
    disable its user interface. TaJuceProcessorBase implements it; no dispatcher exists in this
    product, so the operations are kept for other products of the framework. A dispatcher calls
    them on a thread of its own.
*/
namespace TaJuceDispatchHandler
{
class Listener
{
public:
    virtual ~Listener() = default;

    virtual void dispatchReserved1() {}
    /** Opens the editor's menu (ShowBaseMenu to 1). */
    virtual void showBaseMenuFromDispatch() = 0;
    virtual void dispatchReserved2() {}
    virtual void dispatchReserved3() {}
    virtual void dispatchReserved4() {}
    virtual void dispatchReserved5() {}
    /** The editor covers itself with its disabled screen. */
    virtual void disableUiFromDispatch() = 0;
    virtual void enableUiFromDispatch() = 0;
    /** The text split into tokens at commas (double quotes group, and are kept), for the
        processor's handleCommandTokens. */
    virtual void handleCommandString (const juce::String& text) = 0;
    virtual void setDispatchFlag() = 0;
    /** Calls back with 0. */
    virtual void answerDispatchQuery (const std::function<void (int)>& callback) = 0;
    virtual void dispatchReserved6() {}
    /** Calls back with the UTF-8 bytes of a listing of every host and persistent parameter. */
    virtual void dumpParameterList (const std::function<void (const char* text, size_t numBytes)>& callback) = 0;
    virtual void dispatchReserved7() {}
    /** Sets the bounds of the editor's window to (0, 0, width, height). */
    virtual void setEditorWindowSize (juce::Point<int> size, bool fullScreen) = 0;
};
} // namespace TaJuceDispatchHandler
