#include "ta_juce_helpers/controls/menu/TaJuceMenuScreen.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/menu/TaJuceMenu.h"

void TaJuceMenuScreen::show()
{
    TaJuceMenu::menuColumnWidth = TaJuceMenu::defaultColumnWidth;
    m_menu->addHeading();
    addItems (m_menu);
}

TaJuceProcessorBase* TaJuceMenuScreen::getProcessor() const
{
    auto* editor = m_menu != nullptr ? m_menu->getEditor() : nullptr;
    return editor != nullptr ? editor->getProcessor() : nullptr;
}
