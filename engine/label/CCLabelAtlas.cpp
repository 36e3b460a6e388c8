/*
 * Lays text out on a fixed grid and draws it from an image of equal cells. A new text or map size
 * rebuilds the whole glyph list and the content size in updateLayout(); draw() then only turns the
 * glyphs that have a map rectangle into quads. The image is read at init just for its size, and
 * its texture is not requested before the first draw that has glyphs.
 */
#include "engine/label/CCLabelAtlas.h"

#include "engine/label/CCGlyphQuads.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

#include "engine/base/CCLog.h"
#include "engine/label/CCLabelTypes.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCImage.h"

namespace engine {

namespace {
const unsigned int kMaxItemSide = 65535;
}

CCLabelAtlas::CCLabelAtlas() = default;
CCLabelAtlas::~CCLabelAtlas() {
    if (m_texture) m_texture->release();
}

CCLabelAtlas* CCLabelAtlas::create() {
    CCLabelAtlas* label = new CCLabelAtlas();
    return autoreleasedIf(label, label->init());
}

CCLabelAtlas* CCLabelAtlas::create(const char* text, const char* charMapFile, unsigned int itemWidth,
                                   unsigned int itemHeight, unsigned int startCharMap) {
    CCLabelAtlas* label = new CCLabelAtlas();
    return autoreleasedIf(label, label->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap));
}

bool CCLabelAtlas::init() {
    if (!CCNodeRGBA::init()) return false;
    setAnchorPoint(CCPoint(0, 0));
    return true;
}

bool CCLabelAtlas::initWithString(const char* text, const char* charMapFile, unsigned int itemWidth,
                                  unsigned int itemHeight, unsigned int startCharMap) {
    if (!init()) return false;
    if (itemWidth == 0 || itemHeight == 0 || itemWidth > kMaxItemSide || itemHeight > kMaxItemSide) {
        log("CCLabelAtlas: refused an item size of %u x %u", itemWidth, itemHeight);
        return false;
    }
    m_charMapFile = charMapFile ? charMapFile : "";
    m_itemWidth = itemWidth;
    m_itemHeight = itemHeight;
    m_startChar = startCharMap;
    m_string = text ? text : "";
    // A map size left at zero yields no cells: characters keep their places in the label but get
    // no rectangles until setCharMapSize() supplies a size.
    m_mapWidth = m_mapHeight = 0;
    if (!m_charMapFile.empty()) {
        m_charMapPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(m_charMapFile);
        CCImage image;
        if (image.initWithImageFile(m_charMapPath)) {
            m_mapWidth = image.getWidth();
            m_mapHeight = image.getHeight();
        } else {
            log("CCLabelAtlas: char map %s cannot be read; no glyph rectangles until its size is known",
                m_charMapFile.c_str());
        }
    }
    updateLayout();
    return true;
}

void CCLabelAtlas::setString(const char* text) {
    std::string s = text ? text : "";
    if (s == m_string) return;
    m_string = std::move(s);
    updateLayout();
}

// Rectangles are computed from this size, while drawGlyphCells() divides them by the texture's own
// size, so the two must agree for the right cells to show. Negative values count as 0 and take the
// rectangles away.
void CCLabelAtlas::setCharMapSize(int width, int height) {
    m_mapWidth = width > 0 ? width : 0;
    m_mapHeight = height > 0 ? height : 0;
    updateLayout();
}

void CCLabelAtlas::updateLayout() {
    m_glyphs.clear();
    if (m_itemWidth == 0 || m_itemHeight == 0) {
        setContentSize(CCSizeZero);
        return;
    }
    const unsigned int columns = static_cast<unsigned int>(m_mapWidth) / m_itemWidth;
    const unsigned int rows = static_cast<unsigned int>(m_mapHeight) / m_itemHeight;
    // Widened before multiplying so that the product cannot wrap.
    const uint64_t cells = static_cast<uint64_t>(columns) * rows;
    bool logged = false;
    std::vector<uint32_t> chars = utf8Decode(m_string);
    for (size_t i = 0; i < chars.size(); ++i) {
        CCAtlasGlyph g;
        g.codepoint = chars[i];
        g.position = CCPoint(static_cast<float>(i) * m_itemWidth, 0);
        // The first test keeps the unsigned subtraction from wrapping. With no cells the second
        // test fails for each character, so the divisions by columns below never meet a zero.
        if (chars[i] >= m_startChar && chars[i] - m_startChar < cells) {
            uint32_t k = chars[i] - m_startChar;
            // Without any cells nothing is logged here, since every character would miss for the
            // same reason.
            g.inMap = true;
            // With a 128 x 256 map, 16 x 32 items and start 32 there are 8 columns; character 65
            // gives k = 33, so column 1, row 4 and a rectangle at (16, 128).
            g.rect = CCRect(static_cast<float>((k % columns) * m_itemWidth),
                            static_cast<float>((k / columns) * m_itemHeight), static_cast<float>(m_itemWidth),
                            static_cast<float>(m_itemHeight));
        } else if (!logged && cells > 0) {
            logged = true;
            log("CCLabelAtlas: U+%04X is not in char map %s", chars[i], m_charMapFile.c_str());
        }
        m_glyphs.push_back(g);
    }
    setContentSize(CCSize(static_cast<float>(chars.size()) * m_itemWidth, static_cast<float>(m_itemHeight)));
}

void CCLabelAtlas::draw() {
    if (m_glyphs.empty() || m_charMapPath.empty()) return;
    if (m_textureFor != m_charMapPath) {
        // Stored before the load, so a map that fails to load is not requested again on each
        // frame.
        m_textureFor = m_charMapPath;  // tried once per map
        if (m_texture) m_texture->release();
        m_texture = CCTextureCache::sharedTextureCache()->addImage(m_charMapPath);
        if (m_texture) m_texture->retain();
    }
    if (!m_texture) return;
    std::vector<CCGlyphCell> cells;
    // Characters outside the map leave a gap, because the positions of the others were fixed by
    // index.
    for (const CCAtlasGlyph& g : m_glyphs)
        if (g.inMap) cells.push_back({g.rect, g.position});
    ccColor4B colour = ccc4(getDisplayedColor().r, getDisplayedColor().g, getDisplayedColor().b, getDisplayedOpacity());
    drawGlyphCells(this, m_texture, cells, colour, getBlendFunc());
}

}  // namespace engine
