// Fuzz target: TMX maps on arbitrary bytes. Invariants: a map that is made
// has sizes within the documented bounds and a content size of map size
// times tile size; everything made is released.
#include <string>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/tilemap/CCTMXTiledMap.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace engine;
using vorn_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CCTMXTiledMap* map = new CCTMXTiledMap();
    if (map->initWithXML(text.c_str(), "")) {
        const CCSize& m = map->getMapSize();
        const CCSize& t = map->getTileSize();
        check(m.width >= 1 && m.height >= 1 && m.width <= CCTMXTiledMap::kMaxTiles &&
                  m.height <= CCTMXTiledMap::kMaxTiles,
              "map size outside its bounds");
        check(t.width >= 1 && t.height >= 1 && t.width <= CCTMXTiledMap::kMaxTilePixels &&
                  t.height <= CCTMXTiledMap::kMaxTilePixels,
              "tile size outside its bounds");
        check(map->getContentSize().width == m.width * t.width && map->getContentSize().height == m.height * t.height,
              "content size is not map size times tile size");
    }
    map->release();
    PoolManager::drainBottom();
    return 0;
}
