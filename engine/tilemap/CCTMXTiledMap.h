#pragma once
// The tiled map: a node standing for a TMX map. It reads the map's root
// element and takes its size; tiles, layers and objects are not read and
// nothing is drawn.
//
// The root element must be <map> with the positive integer attributes
// width and height (tiles, at most kMaxTiles each) and tilewidth and
// tileheight (pixels, at most kMaxTilePixels each); "orientation" is kept
// when present ("orthogonal", "isometric", "hexagonal"; others are read as
// orthogonal). The content size is width × tilewidth by height × tileheight.
// A file that cannot be read, is not XML or breaks these rules gives null
// and one log line naming the file.
//
// Main thread only.
#include <string>

#include "engine/scene/CCNode.h"

namespace engine {

enum {
    CCTMXOrientationOrtho = 0,
    CCTMXOrientationHex = 1,
    CCTMXOrientationIso = 2,
};

class CCTMXTiledMap : public CCNode {
public:
    static constexpr int kMaxTiles = 100000;
    static constexpr int kMaxTilePixels = 4096;

    // Autoreleased, or null (logged).
    static CCTMXTiledMap* create(const char* tmxFile);
    // The map from text; resourcePath names the folder the map's own
    // relative names would resolve against (kept, not used).
    static CCTMXTiledMap* createWithXML(const char* tmxString, const char* resourcePath);
    bool initWithTMXFile(const char* tmxFile);
    bool initWithXML(const char* tmxString, const char* resourcePath);

    // Tiles across and down.
    const CCSize& getMapSize() const { return m_mapSize; }
    // One tile in pixels.
    const CCSize& getTileSize() const { return m_tileSize; }
    int getMapOrientation() const { return m_orientation; }
    const std::string& getTMXFile() const { return m_file; }
    const std::string& getResourcePath() const { return m_resourcePath; }

private:
    bool parse(const std::string& xml, const std::string& what);

    CCSize m_mapSize;
    CCSize m_tileSize;
    int m_orientation = CCTMXOrientationOrtho;
    std::string m_file;
    std::string m_resourcePath;
};

}  // namespace engine
