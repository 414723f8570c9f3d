#pragma once

// The menu's tests: a test product and its editor (430 x 350 unless told) with the menu, the
// lines of the page the menu shows, and helpers that open the menu the way the "?" button does.

#include "ControlsTestSupport.h"

#include "ta_juce_helpers/controls/menu/TaJuceMenu.h"
#include "ta_juce_helpers/controls/menu/TaJuceMenuScreens.h"
#include "ta_juce_helpers/controls/menu/TaJuceUpdateScreens.h"

#include <string>
#include <vector>

namespace menutest
{
/** One line of the shown page. */
struct Line
{
    std::string text;
    int x = 0, y = 0, w = 0, h = 0;
    bool link = false;

    int centreX() const     { return x + w / 2; }
};

inline std::vector<Line> pageLines (TaJuceMenu& menu)
{
    std::vector<Line> lines;
    for (int i = 0; i < juce::jmin (menu.getItemCount(), TaJuceMenu::numItems); ++i)
    {
        auto& item = menu.getItem (i);
        const auto b = item.getBounds();
        lines.push_back ({ item.getText().toStdString(), b.getX(), b.getY(), b.getWidth(), b.getHeight(), menu.hasScreenAt (i) });
    }
    return lines;
}

inline std::vector<std::string> pageTexts (TaJuceMenu& menu)
{
    std::vector<std::string> texts;
    for (auto& l : pageLines (menu))
        texts.push_back (l.text);
    return texts;
}

/** The slot showing 'text' (the first one), or null. */
inline TaJuceButton* findLine (TaJuceMenu& menu, const juce::String& text)
{
    for (int i = 0; i < juce::jmin (menu.getItemCount(), TaJuceMenu::numItems); ++i)
        if (menu.getItem (i).getText() == text)
            return &menu.getItem (i);
    return nullptr;
}

struct MenuRig
{
    explicit MenuRig (int width = 430, int height = 350,
                      juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
        : processor (tatest::makeTestProcessor (2, 48000.0, 512, type, false)),
          editor (std::make_unique<ctltest::TestEditor> (*processor, ctltest::TestEditor::Build(), width, height))
    {
    }

    TaJuceMenu& menu()      { return editor->m_menu; }

    /** ShowBaseMenu to 'on' as the "?" button sets it, then the editor's refresh. */
    void setMenuShown (bool on)
    {
        processor->setParameterValue (TestParam::ShowBaseMenu, on ? 1.0f : 0.0f, false);
        editor->updateGui();
    }

    /** Clicks a line of the page by its text; false when there is none. */
    bool clickLine (const juce::String& text)
    {
        auto* item = findLine (menu(), text);
        if (item == nullptr)
            return false;
        ctltest::click (*item);
        return true;
    }

    tatest::TestProcessorPtr processor;
    std::unique_ptr<ctltest::TestEditor> editor;
};
} // namespace menutest
