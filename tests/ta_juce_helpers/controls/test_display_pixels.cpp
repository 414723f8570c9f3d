// What a user sees of the controls, read back as pixels.
#include "ControlsDisplaySupport.h"

#include "ta_juce_helpers/controls/TaJuceMenuColours.h"

using namespace ctltest;
using tatest::hasBrightPixel;
using namespace juce::gl;

TEST (DisplayPixels, AButtonShowsItsStateAndItsLock)
{
    ShownDemo demo;
    auto image = demo.probe->capture();
    EXPECT_TRUE (pixelIs (image, 40, 22, 0xffc00000));
    EXPECT_TRUE (pixelIs (image, 240, 22, 0xff600000, 2));   // locked: half alpha over black
    EXPECT_TRUE (pixelIs (image, 75, 22, 0xff000000));       // between two buttons

    demo.click ({ 40, 22 });
    image = demo.probe->capture();
    EXPECT_TRUE (pixelIs (image, 40, 22, 0xff00c000));
    EXPECT_EQ (demo.probe->getFirstError(), (GLenum) GL_NO_ERROR);
}

TEST (DisplayPixels, ColoursAfterTheirFadesHaveEnded)
{
    ManualClock clock;
    ShownDemo demo;

    // The knob's border fades from white to grey at construction.
    auto image = demo.probe->capture();
    EXPECT_TRUE (pixelIs (image, 10, 65, 0xffffffff));
    clock.advance (100);
    image = demo.probe->capture();
    EXPECT_TRUE (pixelIs (image, 10, 65, 0xff808080));
    EXPECT_TRUE (pixelIs (image, 89, 65, 0xff808080));

    // The rounded button fades from blue to yellow when it turns on.
    EXPECT_TRUE (pixelIs (image, 110, 22, 0xff0000c0, 2));
    demo.click ({ 110, 22 });
    EXPECT_FLOAT_EQ (demo.value (TestParam::SwitchB), 1.0f);
    image = demo.probe->capture();
    EXPECT_TRUE (pixelIs (image, 110, 22, 0xff0000c0, 2));   // the clock has not moved
    clock.advance (50);
    image = demo.probe->capture();
    const auto half = image.getPixelAt (110, 22);
    EXPECT_GT (half.getRed(), 0x20);
    EXPECT_GT (half.getBlue(), 0x20);
    clock.advance (50);
    image = demo.probe->capture();
    EXPECT_TRUE (pixelIs (image, 110, 22, 0xffc0c000, 2));
    EXPECT_TRUE (pixelIs (image, 80, 10, 0xff000000, 2));   // a rounded corner stays clear
}

TEST (DisplayPixels, TextIsDrawnInsideItsField)
{
    ShownDemo demo;
    const juce::Rectangle<int> field (10, 100, 150, 24);
    const auto image = demo.probe->capture();

    EXPECT_TRUE (pixelIs (image, 11, 101, 0xff323232));
    EXPECT_TRUE (pixelIs (image, 158, 122, 0xff323232));
    EXPECT_TRUE (hasBrightPixel (image, field, 200));                       // the text
    EXPECT_FALSE (hasBrightPixel (image, field.withX (0).withWidth (10), 40));
    EXPECT_FALSE (hasBrightPixel (image, { 0, 124, 320, 10 }, 40));          // nothing below it
    EXPECT_FALSE (hasBrightPixel (image, { 10, 100, 40, 24 }, 200));         // centred: the left end is free

    // A new text replaces the old one.
    demo.editor->field.setText ("");
    EXPECT_FALSE (hasBrightPixel (demo.probe->capture(), field, 100));
}

TEST (DisplayPixels, TheSelectorsListShowsItsRows)
{
    ShownDemo demo;
    auto& selector = demo.editor->selector;
    demo.click ({ 150, 60 });
    ASSERT_TRUE (selector.isPopupOpen());

    const auto list = selector.m_Popup.getBounds();
    const int rowHeight = selector.m_Popup.m_itemHeight.load();
    demo.move ({ (float) list.getX() + 2, (float) (list.getY() + rowHeight + 1) });
    const auto image = demo.probe->capture (3);

    EXPECT_TRUE (pixelIs (image, list.getX() + 1, list.getY() + 1, 0xff545454));                  // selected row
    EXPECT_TRUE (pixelIs (image, list.getX() + 1, list.getY() + rowHeight + 1, 0xff727272));      // row under the mouse
    EXPECT_TRUE (pixelIs (image, list.getX() + 1, list.getY() + 2 * rowHeight + 1, 0xff3c3c3c, 2)); // the panel
    EXPECT_TRUE (hasBrightPixel (image, list.withHeight (rowHeight), 150));                         // "One"
    // The shade behind the list darkens the rest of the editor.
    EXPECT_TRUE (pixelIs (image, 40, 22, 0xff780000, 3));
}
