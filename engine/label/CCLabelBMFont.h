#pragma once
// CCLabelBMFont: a label drawn from a bitmap font (.fnt text format, read by
// CCBMFontConfiguration and shared per file).
//
// Layout (engine/label/FORMAT.md has the model with an example): the text
// is decoded as UTF-8; '\n' starts a new line. Along a line the pen starts
// at 0; before each glyph the kerning of (previous, this) is added; the
// glyph's quad has its lower-left corner at
//   (pen + xoffset, labelHeight - line x lineHeight - yoffset - height)
// (label space: y up, origin at the lower-left of the content box); then
// the pen advances by xadvance. A character the font lacks is skipped (one
// log line per label, font and character). Content size: width = the largest pen
// position at the end of a line, height = lines x lineHeight; the empty
// text is 0 x 0.
//
// Textures: the label keeps the page image paths (resolved next to the .fnt)
// and each glyph's rectangle in its page; it holds no texture itself.
//
// Main thread only.
#include <set>
#include <string>
#include <vector>

#include "engine/label/CCBMFontConfiguration.h"
#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCTexture2D;

struct CCBMFontGlyph {
    uint32_t codepoint = 0;
    int page = 0;
    CCRect rect;        // in the page image, pixels from its top-left
    CCPoint position;   // lower-left corner of the quad in label space
    unsigned int line = 0;
};

class CCLabelBMFont : public CCNodeRGBA, public CCBlendProtocol {
public:
    CCLabelBMFont();
    ~CCLabelBMFont() override;

    // Autoreleased. The empty label has no font and no text.
    static CCLabelBMFont* create();
    // Null when the font file is refused.
    static CCLabelBMFont* create(const char* text, const char* fntFile);
    bool init() override;
    bool initWithString(const char* text, const char* fntFile);

    virtual void setString(const char* text);
    virtual const char* getString() const { return m_string.c_str(); }
    // Sets the font file as given; a refused file leaves the label without
    // glyphs (logged). getFntFile() gives back the text as set.
    void setFntFile(const char* fntFile);
    const char* getFntFile() const { return m_fntFile.c_str(); }
    // Null without a usable font.
    CCBMFontConfiguration* getConfiguration() const { return m_config; }

    // The path of a page image (next to the .fnt), empty when unknown.
    std::string getPageImagePath(int page = 0) const;
    const std::vector<CCBMFontGlyph>& getGlyphs() const { return m_glyphs; }
    unsigned int getLineCount() const { return m_lineCount; }

    // The glyphs as quads of their page textures (through the texture cache),
    // in the displayed colour and opacity.
    void draw() override;

private:
    void updateLayout();
    void setConfiguration(CCBMFontConfiguration* config);
    void releasePages();

    std::string m_string;
    std::string m_fntFile;
    CCBMFontConfiguration* m_config = nullptr;  // retained
    std::vector<CCBMFontGlyph> m_glyphs;
    unsigned int m_lineCount = 0;
    std::set<uint32_t> m_loggedMissing;
    std::vector<CCTexture2D*> m_pages;  // by page id, retained (null: not loaded)
    bool m_pagesLoaded = false;
};

}  // namespace engine
