#pragma once
// CCLabelTTF: a text label measured and rasterised with FreeType (through
// CCFontBackend; main thread only).
//
// Content size: with zero dimensions, the text's own box (width = the
// widest line's advances and kernings, rounded up; height = lines x line
// height). A non-zero dimension fixes that side: with a width, lines wrap
// at it (at spaces, between CJK characters, inside a word longer than the
// width); with a height, the box is that high and the text block is placed
// in it by the vertical alignment. The empty text has no lines (its own
// box is 0 x 0). engine/label/FORMAT.md has the metric model.
//
// The label keeps an 8-bit alpha bitmap of its content size (rounded up to
// whole pixels), the text drawn in white-as-alpha with the alignments
// honoured in the box; a renderer composites it with the displayed colour
// and opacity. It is redrawn on first use after any change (getBitmap()).
// Stroke and shadow settings are kept for the renderer; they do not change
// the bitmap or the content size.
//
// The font name resolves as CCFontBackend::resolveFontFile says (a shipped
// .ttf path is honoured, anything else falls back to DejaVu Sans with one
// log line per name); getFontName() gives the name as set.
#include <string>
#include <vector>

#include "engine/label/CCFontBackend.h"
#include "engine/label/CCLabelTypes.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCTexture2D;

class CCLabelTTF : public CCNodeRGBA {
public:
    CCLabelTTF();
    ~CCLabelTTF() override;

    // Autoreleased; the empty label has the empty text in the default font at 12.
    static CCLabelTTF* create();
    static CCLabelTTF* create(const char* text, const char* fontName, float fontSize);
    static CCLabelTTF* create(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                              CCTextAlignment hAlignment);
    static CCLabelTTF* create(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                              CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment);
    bool init() override;
    // Null texts and names count as empty; a size that is not positive is 12.
    bool initWithString(const char* text, const char* fontName, float fontSize,
                        const CCSize& dimensions = CCSizeZero, CCTextAlignment hAlignment = kCCTextAlignmentLeft,
                        CCVerticalTextAlignment vAlignment = kCCVerticalTextAlignmentTop);

    virtual void setString(const char* text);
    virtual const char* getString() const { return m_string.c_str(); }
    void setFontName(const char* fontName);
    const char* getFontName() const { return m_fontName.c_str(); }
    // The font file used (after resolution).
    const std::string& getFontFile() const { return m_fontFile; }
    void setFontSize(float fontSize);
    float getFontSize() const { return m_fontSize; }
    // Negative or non-finite sides count as 0.
    void setDimensions(const CCSize& dimensions);
    const CCSize& getDimensions() const { return m_dimensions; }
    void setHorizontalAlignment(CCTextAlignment alignment);
    CCTextAlignment getHorizontalAlignment() const { return m_hAlignment; }
    void setVerticalAlignment(CCVerticalTextAlignment alignment);
    CCVerticalTextAlignment getVerticalAlignment() const { return m_vAlignment; }

    // Outline stroke: colour and width (in pixels).
    void enableStroke(const ccColor3B& color, float size, bool mustUpdate = true);
    void disableStroke(bool mustUpdate = true);
    bool isStrokeEnabled() const { return m_strokeEnabled; }
    const ccColor3B& getStrokeColor() const { return m_strokeColor; }
    float getStrokeSize() const { return m_strokeSize; }
    // Drop shadow: offset, opacity (0..1) and blur radius.
    void enableShadow(const CCSize& offset, float opacity, float blur, bool mustUpdate = true);
    void disableShadow(bool mustUpdate = true);
    bool isShadowEnabled() const { return m_shadowEnabled; }
    const CCSize& getShadowOffset() const { return m_shadowOffset; }
    float getShadowOpacity() const { return m_shadowOpacity; }
    float getShadowBlur() const { return m_shadowBlur; }
    // The fill colour the text is drawn with (white by default), kept for the renderer.
    void setFontFillColor(const ccColor3B& color, bool mustUpdate = true) { m_fillColor = color; }
    const ccColor3B& getFontFillColor() const { return m_fillColor; }

    // The measured layout (lines and glyph positions).
    const CCTextLayout& getLayout() const { return m_layout; }
    unsigned int getLineCount() const { return static_cast<unsigned int>(m_layout.lines.size()); }
    // The rasterised text, content size in whole pixels (empty for an empty box).
    const CCLabelBitmap& getBitmap();
    // The ink boxes of the glyphs in the bitmap (bitmap pixels, y down).
    const std::vector<CCGlyphBox>& getGlyphBoxes();

    // Draws the bitmap as one textured quad over the content rectangle, in
    // the displayed colour times the fill colour, with the displayed opacity.
    void draw() override;

private:
    void updateLayout();

    std::string m_string;
    std::string m_fontName;
    std::string m_fontFile;
    float m_fontSize = 12;
    CCSize m_dimensions;
    CCTextAlignment m_hAlignment = kCCTextAlignmentLeft;
    CCVerticalTextAlignment m_vAlignment = kCCVerticalTextAlignmentTop;
    bool m_strokeEnabled = false;
    ccColor3B m_strokeColor = ccBLACK;
    float m_strokeSize = 0;
    bool m_shadowEnabled = false;
    CCSize m_shadowOffset;
    float m_shadowOpacity = 0;
    float m_shadowBlur = 0;
    ccColor3B m_fillColor = ccWHITE;

    CCTextLayout m_layout;
    CCLabelBitmap m_bitmap;
    std::vector<CCGlyphBox> m_glyphBoxes;
    bool m_bitmapDirty = true;
    CCTexture2D* m_texture = nullptr;  // the bitmap as drawn (owned)
};

}  // namespace engine
