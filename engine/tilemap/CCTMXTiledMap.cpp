/*
 * Reads the root element of a TMX document into a node's map size, tile size, orientation and
 * content size. Both entry points, a file name or the text itself, set the resource path,
 * initialise the node and end in parse, which does the checking. Parse gathers the four sizes in
 * locals and writes to the node only once its checks have passed, so a rejected map leaves the
 * sizes as they were. The file path and resource path are stored earlier and stay set even when
 * parsing fails.
 */
#include "engine/tilemap/CCTMXTiledMap.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"

namespace engine {

namespace {

// A whole positive decimal integer attribute in [1, max].
bool tmxPositiveAttribute(const tinyxml2::XMLElement* e, const char* name, int max, int* out) {
    const char* text = e->Attribute(name);
    if (!text || !*text) return false;
    // Only digits pass, so a sign, a space or a fraction is refused here; strtol alone would read
    // " 12" or "12.5" as 12.
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    // strtol reports overflow through errno but does not clear it on success, so a stale error
    // would reject a good number.
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    if (errno != 0 || v < 1 || v > max) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

CCTMXTiledMap* CCTMXTiledMap::create(const char* tmxFile) {
    CCTMXTiledMap* m = new CCTMXTiledMap();
    return autoreleasedIf(m, m->initWithTMXFile(tmxFile));
}

CCTMXTiledMap* CCTMXTiledMap::createWithXML(const char* tmxString, const char* resourcePath) {
    CCTMXTiledMap* m = new CCTMXTiledMap();
    return autoreleasedIf(m, m->initWithXML(tmxString, resourcePath));
}

bool CCTMXTiledMap::initWithTMXFile(const char* tmxFile) {
    std::string file = tmxFile ? tmxFile : "";
    if (file.empty()) {
        log("CCTMXTiledMap: cannot read \"\": no file name");
        return false;
    }
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    std::string full = fu->fullPathForFilename(file);
    std::string xml;
    if (!fu->isFileExist(full) || !fu->readFile(full, &xml)) {
        log("CCTMXTiledMap: cannot read \"%s\": no such file", file.c_str());
        return false;
    }
    // "maps/a/level.tmx" gives "maps/a/", slash included; a path without a slash gives an empty
    // folder.
    size_t slash = full.rfind('/');
    m_resourcePath = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    m_file = full;
    // The base init runs first because parse sets the content size on the node; if it fails, the
    // text is not parsed.
    return CCNode::init() && parse(xml, full);
}

bool CCTMXTiledMap::initWithXML(const char* tmxString, const char* resourcePath) {
    m_resourcePath = resourcePath ? resourcePath : "";
    return CCNode::init() && parse(tmxString ? tmxString : "", "(tmx text)");
}

bool CCTMXTiledMap::parse(const std::string& xml, const std::string& what) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        log("CCTMXTiledMap: cannot read \"%s\": not XML (%s)", what.c_str(), doc.ErrorName());
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "map") != 0) {
        log("CCTMXTiledMap: cannot read \"%s\": the root is not <map>", what.c_str());
        return false;
    }
    int width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    if (!tmxPositiveAttribute(root, "width", kMaxTiles, &width) ||
        !tmxPositiveAttribute(root, "height", kMaxTiles, &height) ||
        !tmxPositiveAttribute(root, "tilewidth", kMaxTilePixels, &tileWidth) ||
        !tmxPositiveAttribute(root, "tileheight", kMaxTilePixels, &tileHeight)) {
        log("CCTMXTiledMap: cannot read \"%s\": <map> needs width, height, tilewidth and tileheight "
            "(positive integers, at most %d tiles and %d pixels)",
            what.c_str(), kMaxTiles, kMaxTilePixels);
        return false;
    }
    const char* orientation = root->Attribute("orientation");
    // A missing or unknown orientation keeps this default; the comparisons below are
    // case-sensitive.
    m_orientation = CCTMXOrientationOrtho;
    if (orientation && std::strcmp(orientation, "isometric") == 0) m_orientation = CCTMXOrientationIso;
    if (orientation && std::strcmp(orientation, "hexagonal") == 0) m_orientation = CCTMXOrientationHex;
    m_mapSize = CCSize(static_cast<float>(width), static_cast<float>(height));
    m_tileSize = CCSize(static_cast<float>(tileWidth), static_cast<float>(tileHeight));
    // 20 × 15 tiles of 32 × 32 pixels give 640 × 480.
    setContentSize(CCSize(static_cast<float>(width) * static_cast<float>(tileWidth),
                          static_cast<float>(height) * static_cast<float>(tileHeight)));
    return true;
}

}  // namespace engine
