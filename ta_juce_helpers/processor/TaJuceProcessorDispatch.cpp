// The processor base's side of TaJuceDispatchHandler::Listener and the diagnostics' histogram
// reset.
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <juce_events/juce_events.h>

void TaJuceProcessorBase::showBaseMenuFromDispatch()
{
    // The menu is asked for only through the base-menu parameter, which is set to 1.0 here.
    setParameterValue (getShowBaseMenuParamIndex(), 1.0f, false);
}

void TaJuceProcessorBase::disableUiFromDispatch()   { uiDisabled = true; }
void TaJuceProcessorBase::enableUiFromDispatch()    { uiDisabled = false; }
void TaJuceProcessorBase::setDispatchFlag()         { m_dispatchFlag = true; }

void TaJuceProcessorBase::handleCommandString (const juce::String& text)
{
    // Commands arrive as one comma-separated string and are split before they are handled.
    handleCommandTokens (splitCommandTokens (text));
}

juce::StringArray TaJuceProcessorBase::splitCommandTokens (const juce::String& text)
{
    juce::StringArray tokens;
    // Commas inside double quotes do not split, so a,"b,c" gives two tokens.
    tokens.addTokens (text, ",", "\"");
    return tokens;
}

void TaJuceProcessorBase::answerDispatchQuery (const std::function<void (int)>& callback)
{
    // Every query is answered with 0; a null callback gets nothing.
    if (callback)
        callback (0);
}

juce::String TaJuceProcessorBase::getParameterListing()
{
    // Each parameter becomes one line of the form ID | name: display text.
    const auto line = [this] (int index)
    {
        return getParameterID (index) + " | " + getParameterName (index) + ": " + getParameterText (index) + "\n";
    };

    juce::String text = "ParameterID | Parameter Name: Display Value \n  Normal Parameters \n";
    for (int i = 0; i < getNumParameters(); ++i)
        text << line (i);

    text << "Persistent Parameters: \n";
    for (int i = 0; i < getNumPersistentParams(); ++i)
        text << line (kTaFirstPersistentParam + i);
    return text;
}

void TaJuceProcessorBase::dumpParameterList (const std::function<void (const char*, size_t)>& callback)
{
    if (! callback)
        return;
    const auto text = getParameterListing();
    // The size is the UTF-8 byte count, not the character count, and the pointer lives only as
    // long as the local text, so only for the callback.
    callback (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void TaJuceProcessorBase::setEditorWindowSize (juce::Point<int> size, bool fullScreen)
{
    // Windows belong to the message thread: a dispatcher's call is carried out there.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The weak reference lets the posted call do nothing if the processor is gone before it
        // runs.
        juce::WeakReference<TaJuceProcessorBase> self (m_weakSelf);
        juce::MessageManager::callAsync ([self, size, fullScreen]
        {
            if (auto* p = self.get())
                p->setEditorWindowSize (size, fullScreen);
        });
        return;
    }

    auto* editor = getActiveEditor();
    if (editor == nullptr)
        return;

    // A desktop editor has its own window; an embedded one resizes its parent's window; with
    // neither, nothing is resized.
    auto* peer = editor->isOnDesktop() ? editor->getPeer()
                                       : (editor->getParentComponent() != nullptr ? editor->getParentComponent()->getPeer() : nullptr);
    if (peer != nullptr)
        peer->setBounds ({ 0, 0, size.x, size.y }, fullScreen);
}
