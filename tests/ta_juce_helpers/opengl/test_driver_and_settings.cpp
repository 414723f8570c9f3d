// What frames read without blocking: the driver check's decision (its box is posted to the
// message thread) and the settings read per frame from memory; the configuration the driver's
// first use asks for.
#include "OglTestSupport.h"

#include "ta_juce_helpers/opengl/TaOglDriverCheck.h"
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/opengl/TaOglFrameSettings.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

TEST (OglDriverCheck, WarnsOnlyForOldDriversWithoutNonPowerOfTwoTextures)
{
    struct Case { const char* version; const char* extensions; bool warn; };
    const Case cases[] = {
        { "1.4 Mesa", "GL_ARB_multitexture", true },
        { "1.4 Mesa", "GL_ARB_multitexture GL_ARB_texture_non_power_of_two", false },
        { "2.1 Mesa 22.3.6", "", false },
        { "4.5 (Compatibility Profile) Mesa 22.3.6", "", false },
        { "", "", true },
        { "garbage", "", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TaOglDriverCheck::needsOpenGLWarning (c.version, c.extensions), c.warn) << c.version;
}

TEST (OglDriverWarmUp, AsksForTheConfigurationOfJucesDefaultPixelFormatAsTheSurfacesContextDoes)
{
    // The surfaces keep JUCE's default pixel format and multisampling (off: JUCE has no getter
    // for it): a configuration found for other attributes would not be the one JUCE's context
    // looks for.
    const TaOglDriverWarmUp::PixelFormat asked;
    const juce::OpenGLPixelFormat juces;
    EXPECT_EQ (asked.redBits, juces.redBits);
    EXPECT_EQ (asked.greenBits, juces.greenBits);
    EXPECT_EQ (asked.blueBits, juces.blueBits);
    EXPECT_EQ (asked.alphaBits, juces.alphaBits);
    EXPECT_EQ (asked.depthBufferBits, juces.depthBufferBits);
    EXPECT_EQ (asked.stencilBufferBits, juces.stencilBufferBits);
    EXPECT_EQ (asked.accumulationBufferRedBits, juces.accumulationBufferRedBits);
    EXPECT_EQ (asked.accumulationBufferGreenBits, juces.accumulationBufferGreenBits);
    EXPECT_EQ (asked.accumulationBufferBlueBits, juces.accumulationBufferBlueBits);
    EXPECT_EQ (asked.accumulationBufferAlphaBits, juces.accumulationBufferAlphaBits);
    EXPECT_EQ (asked.multisamplingLevel, juces.multisamplingLevel);
    EXPECT_FALSE (asked.useMultisampling);
}

TEST (OglFrameSettings, FramesReadTheCachedValueUntilTheMessageThreadRefreshes)
{
    const int on = 1, off = 0;
    ta::writeRegistryValue (ta::getMakerRegistryKey(), "ShowDebugFeatures", &off, 4, taRegDword);
    ta::writeRegistryValue (ta::getMakerRegistryKey(), "F9ScalesWindow", &off, 4, taRegDword);

    TaOglFrameSettings settings;
    EXPECT_FALSE (settings.isShowDebugFeaturesEnabled());

    ta::writeRegistryValue (ta::getMakerRegistryKey(), "ShowDebugFeatures", &on, 4, taRegDword);
    ta::writeRegistryValue (ta::getMakerRegistryKey(), "F9ScalesWindow", &on, 4, taRegDword);
    EXPECT_FALSE (settings.isShowDebugFeaturesEnabled());      // no store access from a reader
    settings.refresh();
    EXPECT_TRUE (settings.isShowDebugFeaturesEnabled());
    EXPECT_TRUE (settings.isF9ScalesWindowEnabled());

    ta::deleteRegistryValue (ta::getMakerRegistryKey(), "ShowDebugFeatures");
    ta::deleteRegistryValue (ta::getMakerRegistryKey(), "F9ScalesWindow");
    settings.refresh();
    EXPECT_FALSE (settings.isShowDebugFeaturesEnabled());
}
