/*
 * Lays text out with the metrics of a shared bitmap font and draws it from the font's page
 * textures. Changing the text or font rebuilds glyphs, line count and content size in
 * updateLayout(), which needs the configuration to be set first. Page textures are loaded on the
 * first draw with glyphs and kept until the configuration changes or the label dies.
 */
#include "engine/label/CCLabelBMFont.h"

#include "engine/label/CCGlyphQuads.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

#include <algorithm>

#include "engine/base/CCLog.h"
#include "engine/label/CCLabelTypes.h"

namespace engine {

CCLabelBMFont::CCLabelBMFont() = default;

CCLabelBMFont::~CCLabelBMFont() {
    releasePages();
    safeRelease(m_config);
}

// Also resets the loaded flag, so the next draw() fetches the pages of whatever configuration is
// then set.
void CCLabelBMFont::releasePages() {
    for (CCTexture2D* t : m_pages)
        if (t) t->release();
    m_pages.clear();
    m_pagesLoaded = false;
}

CCLabelBMFont* CCLabelBMFont::create() {
    CCLabelBMFont* label = new CCLabelBMFont();
    return autoreleasedIf(label, label->init());
}

CCLabelBMFont* CCLabelBMFont::create(const char* text, const char* fntFile) {
    CCLabelBMFont* label = new CCLabelBMFont();
    return autoreleasedIf(label, label->initWithString(text, fntFile));
}

bool CCLabelBMFont::init() {
    if (!CCNodeRGBA::init()) return false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    return true;
}

bool CCLabelBMFont::initWithString(const char* text, const char* fntFile) {
    if (!init()) return false;
    m_fntFile = fntFile ? fntFile : "";
    CCBMFontConfiguration* config = CCBMFontConfiguration::cached(m_fntFile);
    if (!config) return false;
    setConfiguration(config);
    m_string = text ? text : "";
    updateLayout();
    return true;
}

// Logged characters and page textures belong to the old font, so both are dropped when the
// configuration really changes; setting the same one keeps them. The caller must run
// updateLayout() afterwards, since the glyphs still describe the old font.
void CCLabelBMFont::setConfiguration(CCBMFontConfiguration* config) {
    if (config == m_config) return;
    if (config) config->retain();
    if (m_config) m_config->release();
    m_config = config;
    m_loggedMissing.clear();
    releasePages();
}

void CCLabelBMFont::setString(const char* text) {
    std::string s = text ? text : "";
    if (s == m_string) return;
    m_string = std::move(s);
    updateLayout();
}

void CCLabelBMFont::setFntFile(const char* fntFile) {
    std::string s = fntFile ? fntFile : "";
    // The same name is skipped only while a configuration is held, so a refused file can be asked
    // for again by setting it once more.
    if (s == m_fntFile && m_config) return;
    m_fntFile = s;
    setConfiguration(m_fntFile.empty() ? nullptr : CCBMFontConfiguration::cached(m_fntFile));
    updateLayout();
}

std::string CCLabelBMFont::getPageImagePath(int page) const {
    return m_config ? m_config->getPageImagePath(page) : std::string();
}

void CCLabelBMFont::updateLayout() {
    m_glyphs.clear();
    m_lineCount = 0;
    if (!m_config || m_string.empty()) {
        setContentSize(CCSizeZero);
        return;
    }
    const int lineHeight = m_config->getLineHeight();
    std::vector<uint32_t> chars = utf8Decode(m_string);
    m_lineCount = 1;
    // Lines are counted in a pass of their own because y runs upward from the bottom: placing even
    // the first glyph needs the full height.
    for (uint32_t c : chars)
        if (c == '\n') ++m_lineCount;
    const float height = static_cast<float>(m_lineCount) * lineHeight;

    long pen = 0, widest = 0;
    unsigned int line = 0;
    uint32_t prev = 0;
    bool havePrev = false;
    for (uint32_t c : chars) {
        if (c == '\n') {
            widest = std::max(widest, pen);
            pen = 0;
            ++line;
            // Kerning must not reach across a line break.
            havePrev = false;
            continue;
        }
        const CCBMFontChar* ch = m_config->getChar(c);
        if (!ch) {
            if (m_loggedMissing.insert(c).second)
                log("CCLabelBMFont: bitmap font %s has no glyph for U+%04X", m_config->getFullPath().c_str(), c);
            // prev stays as it was, so the drawn neighbours on both sides of a skipped character
            // are kerned with each other.
            continue;
        }
        if (havePrev) pen += m_config->getKerning(prev, c);
        CCBMFontGlyph g;
        g.codepoint = c;
        g.page = ch->page;
        g.line = line;
        g.rect = CCRect(static_cast<float>(ch->x), static_cast<float>(ch->y), static_cast<float>(ch->width),
                        static_cast<float>(ch->height));
        g.position = CCPoint(static_cast<float>(pen + ch->xOffset),
                             height - static_cast<float>(line) * lineHeight - ch->yOffset - ch->height);
        m_glyphs.push_back(g);
        pen += ch->xAdvance;
        prev = c;
        havePrev = true;
    }
    // The last line has no '\n' to record its width in the loop. Since widest starts at 0, a pen
    // driven negative by kerning cannot make the width negative.
    widest = std::max(widest, pen);
    setContentSize(CCSize(static_cast<float>(std::max(0L, widest)), height));
}

void CCLabelBMFont::draw() {
    if (!m_config || m_glyphs.empty()) return;
    if (!m_pagesLoaded) {
        // Once per font: a page that cannot be loaded is logged by the cache once.
        m_pagesLoaded = true;
        for (int i = 0; i < m_config->getPageCount(); ++i) {
            CCTexture2D* t = CCTextureCache::sharedTextureCache()->addImage(getPageImagePath(i));
            if (t) t->retain();
            // Failed pages are stored as null too, so that an index in m_pages stays equal to the
            // page id.
            m_pages.push_back(t);
        }
    }
    ccColor4B colour = ccc4(getDisplayedColor().r, getDisplayedColor().g, getDisplayedColor().b, getDisplayedOpacity());
    // Each page is a separate draw, so overlapping glyphs from different pages stack by page id,
    // not by text order. A page without glyphs passes an empty list, which drawGlyphCells()
    // ignores.
    for (size_t page = 0; page < m_pages.size(); ++page) {
        if (!m_pages[page]) continue;
        std::vector<CCGlyphCell> cells;
        for (const CCBMFontGlyph& g : m_glyphs)
            if (g.page == static_cast<int>(page)) cells.push_back({g.rect, g.position});
        drawGlyphCells(this, m_pages[page], cells, colour, getBlendFunc());
    }
}

}  // namespace engine
