// Fuzz target: particle files on arbitrary bytes: the property-list reader,
// then a quad particle system from what it read (the texture "t.png" beside
// it is a real 4×4 PNG; embedded images are decoded as they come), then
// 40 frames of its simulation. Invariants: the total never passes the
// bound, the count never passes the total, every live particle's quad
// exists, and everything made is released.
#include <string>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCDictionary.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/textures/CCPlistReader.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace engine;
using vorn_fuzz::check;

namespace {

// A 4×4 opaque red RGBA PNG.
const unsigned char kParticleFuzzPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa9, 0xf1, 0x9e, 0x7e, 0x00, 0x00, 0x00,
    0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x19, 0x33, 0x90, 0x2e, 0x00,
    0x00, 0x3c, 0x40, 0x1f, 0xe1, 0x1a, 0xf3, 0xa5, 0x48, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae,
    0x42, 0x60, 0x82};

const std::string& particleFuzzDir() {
    static const std::string dir = [] {
        std::string d = vorn_fuzz::scratchDir() + "/";
        vorn_fuzz::writeFile(d + "t.png", kParticleFuzzPng, sizeof kParticleFuzzPng);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    const std::string& dir = particleFuzzDir();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CCDictionary* description = CCPlistReader::readDictionaryString(text, "fuzz.plist");
    if (description) {
        CCParticleSystemQuad* p = new CCParticleSystemQuad();
        if (p->initWithDictionary(description, dir.c_str())) {
            check(p->getTotalParticles() <= CCParticleSystem::kMaxTotalParticles, "total past the bound");
            for (int frame = 0; frame < 40; ++frame) {
                p->update(1.0f / 60.0f);
                check(p->getParticleCount() <= p->getTotalParticles(), "count past the total");
                for (unsigned int i = 0; i < p->getParticleCount(); ++i)
                    check(p->quadForParticle(i) != nullptr, "a live particle without a quad");
            }
        }
        p->release();
        description->release();
    }
    CCTextureCache::purgeSharedTextureCache();
    PoolManager::drainBottom();
    return 0;
}
