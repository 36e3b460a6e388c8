#pragma once
// Shared by the renderer's suites: the colours they look for and a pixel
// comparison with a tolerance per channel.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/base/ccTypes.h"
#include "engine/render/CCSoftRenderer.h"
#include "tests/engine/scene/SceneFixture.h"

namespace render_test {

const engine::ccColor4B kBlack = engine::ccc4(0, 0, 0, 255);
const engine::ccColor4B kRed = engine::ccc4(255, 0, 0, 255);
const engine::ccColor4B kGreen = engine::ccc4(0, 255, 0, 255);
const engine::ccColor4B kBlue = engine::ccc4(0, 0, 255, 255);
const engine::ccColor4B kWhite = engine::ccc4(255, 255, 255, 255);

// All four channels within `tolerance` of the wanted ones.
inline ::testing::AssertionResult near(const engine::ccColor4B& got, const engine::ccColor4B& want,
                                       int tolerance = 1) {
    auto d = [](int a, int b) { return std::abs(a - b); };
    if (d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance &&
        d(got.a, want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                         << int(got.a) << ") want (" << int(want.r) << "," << int(want.g) << ","
                                         << int(want.b) << "," << int(want.a) << ")";
}

// A running scene on the shared 960×640 view; frame() steps one frame and
// renders its draw log.
class RenderFixture : public vorn_test::SceneFixture {
protected:
    engine::CCFrameBuffer frame() {
        step();
        engine::CCFrameBuffer out;
        engine::CCSoftRenderer::renderDrawLog(engine::CCSoftRenderer::windowTarget(), out);
        return out;
    }
};

}  // namespace render_test
