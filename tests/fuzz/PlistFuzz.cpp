// Fuzz target: atlas descriptions (property lists) on arbitrary bytes: the
// reader, then the sprite-frame cache's frames from what it read, against a
// 64×32 texture. Invariants: a frame the cache takes lies inside its
// texture with a positive size, and the cache holds no more frames than the
// description names; everything the reader makes is released.
#include <string>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCDictionary.h"
#include "engine/textures/CCPlistReader.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace engine;
using vorn_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CCDictionary* description = CCPlistReader::readDictionaryString(text, "fuzz.plist");
    if (!description) return 0;
    CCTexturePixels px;
    px.width = 64;
    px.height = 32;
    px.length = 64 * 32 * 4;
    px.data.reset(new unsigned char[px.length]());
    CCTexture2D* texture = new CCTexture2D();
    check(texture->initWithPixels(std::move(px)), "the test texture");
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    unsigned int added = cache->addSpriteFramesWithDictionary(description, texture, "fuzz.plist");
    auto* frames = dynamic_cast<CCDictionary*>(description->objectForKey("frames"));
    check(added <= (frames ? frames->count() : 0u), "more frames added than the description names");
    if (frames)
        for (const std::string& name : frames->allKeys()) {
            CCSpriteFrame* f = cache->findSpriteFrame(name);
            if (!f) continue;
            const CCRect& r = f->getRect();
            // A rotated frame covers its height across and its width down.
            float w = f->isRotated() ? r.size.height : r.size.width, h = f->isRotated() ? r.size.width : r.size.height;
            check(r.size.width > 0 && r.size.height > 0, "a frame without a size: " + name);
            check(r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + w <= 64 && r.origin.y + h <= 32,
                  "a frame outside its texture: " + name);
        }
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    texture->release();
    description->release();
    PoolManager::drainBottom();
    return 0;
}
