#pragma once
// A texture made in memory for benchmarks: a colour gradient, RGBA8888, count 1
// (the caller releases it).
#include <cstdint>
#include <vector>

#include "engine/textures/CCTexture2D.h"

inline engine::CCTexture2D* benchGradientTexture(int w, int h) {
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bytes[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = uint8_t(x * 3), p[1] = uint8_t(y * 5), p[2] = uint8_t((x + y) * 2), p[3] = 255;
        }
    engine::CCTexture2D* t = new engine::CCTexture2D();
    t->initWithData(bytes.data(), bytes.size(), engine::kCCTexture2DPixelFormat_RGBA8888, w, h,
                    engine::CCSize(static_cast<float>(w), static_cast<float>(h)));
    return t;
}
