#pragma once

// Frames on request, without a window: a table of changes, each with whether it must ask its
// surface for a frame.

#include "ta_juce_helpers/opengl/TaOglComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tatest
{
struct FrameRequestStep
{
    const char* what;
    std::function<void()> action;
    bool asks;   // whether the surface wants a frame after it
};

/** For each step: the frames asked for so far are drawn on the calling thread (route its GL
    calls to a recorder), then the step runs, and the surface must want a frame exactly when
    the step says so. Steps that start an animation give drawAskedFrames, which draws (with
    time passing) until nothing asks for more; by default one frame is drawn. */
inline void expectFrameRequests (TaOglComponent& surface, const std::vector<FrameRequestStep>& steps,
                                 const std::function<void()>& drawAskedFrames = {})
{
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        if (drawAskedFrames)
            drawAskedFrames();
        else
            surface.renderOpenGL();
        ASSERT_FALSE (surface.wantsFrame());
        s.action();
        EXPECT_EQ (surface.wantsFrame(), s.asks);
    }
}
} // namespace tatest
