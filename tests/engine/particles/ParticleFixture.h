#pragma once
// Shared by the particle suite: a running scene that can be rendered,
// a temporary folder with generated images, and particle files built key
// by key.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/base/CCClock.h"
#include "engine/base/CCLog.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

namespace particle_test {

// A PNG of one colour.
inline std::string solidPng(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    }
    return vorn_test::encodePng8(w, h, 4, px.data());
}

// (key, value element) pairs, e.g. {"angle", "<real>90</real>"}.
typedef std::vector<std::pair<std::string, std::string>> ParticleKeys;

inline std::string particlePlist(const ParticleKeys& keys) {
    std::string body;
    for (const auto& k : keys) body += "<key>" + k.first + "</key>" + k.second + "\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

inline std::string real(double v) {
    char b[64];
    snprintf(b, sizeof b, "<real>%.9g</real>", v);
    return b;
}
inline std::string integer(long v) { return "<integer>" + std::to_string(v) + "</integer>"; }
inline std::string text(const std::string& s) { return "<string>" + s + "</string>"; }

class ParticleFixture : public render_test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        engine::Random::seed(1234);
        dir.write("spark.png", solidPng(8, 8, 255, 0, 0));
    }
    void TearDown() override {
        engine::LogCapture::stop();
        RenderFixture::TearDown();
        engine::CCTextureCache::purgeSharedTextureCache();
    }
    // A minimal readable file: the given keys after maxParticles and the texture.
    std::string writeParticles(const std::string& name, ParticleKeys keys, long total = 20) {
        keys.insert(keys.begin(), {"textureFileName", text("spark.png")});
        keys.insert(keys.begin(), {"maxParticles", integer(total)});
        return dir.write(name, particlePlist(keys));
    }

    vorn_test::TempDir dir;
};

}  // namespace particle_test
