#pragma once
// Shared by the effects suites: PNG fixtures written into a temporary
// folder, and the running scene of the renderer's suites.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ccTypes.h"
#include "engine/render/CCSoftRenderer.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

namespace effects_test {

// A w × h PNG of one colour.
inline std::string solidPng(const vorn_test::TempDir& dir, const std::string& name, int w, int h,
                            engine::ccColor4B c) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = c.r;
        rgba[i + 1] = c.g;
        rgba[i + 2] = c.b;
        rgba[i + 3] = c.a;
    }
    std::string path = dir.path() + "/" + name;
    engine::writePngFile(path, w, h, rgba.data(), w * 4);
    return path;
}

}  // namespace effects_test
