#pragma once
// The text labels' font backend on FreeType: font resolution, a face cache,
// glyph metrics with kerning, line layout with wrapping, and rasterising a
// laid-out text into an 8-bit alpha bitmap.
//
// Threads: main thread only (like the scene graph). FreeType faces carry
// their current pixel size as state, so nothing here may be used from two
// threads, not even for measuring.
//
// Font resolution (resolveFontFile):
//   - the empty name is the engine's default font, DejaVu Sans at its Debian
//     path (kDefaultFontFile), without a log line;
//   - a name ending in ".ttf", ".otf" or ".ttc" (any case) is looked up
//     through the file utilities (search paths, resource root); when the
//     file exists and FreeType opens it as a scalable face, it is used;
//   - anything else (a family name like "Arial", a missing or unreadable
//     file) falls back to DejaVu Sans, with one log line per name for the
//     life of the backend:
//       "CCFontBackend: font \"%s\" not found, using DejaVu Sans (%s)".
// Faces are opened once per file and kept until purge(); a file that fails
// to open is remembered and not tried again.
//
// Glyph fallback: a character the face has no glyph for is taken from the
// first installed font that has it, in this order: the CJK fonts of Debian's
// usual packages (only those installed), DejaVu Sans, then the other fonts
// under /usr/share/fonts (sorted by path, at most kMaxFallbackFiles files).
// The choice is cached per character. When no font has it, the face's own
// missing-glyph box (.notdef) is used.
//
// Metric model (engine/label/FORMAT.md has it with examples): the font size
// is the pixel size (FT_Set_Char_Size at 72 dpi). Advances are FreeType's
// hinted advances (FT_LOAD_DEFAULT) in 26.6 units, kerning is
// FT_Get_Kerning(FT_KERNING_DEFAULT) between neighbours from the same face.
// A line's width is the sum of its advances and kernings; a text's width is
// ceil(max line width); its height is lines x line height, where the line
// height is ceil(size->metrics.height / 64) of the primary face.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/label/CCLabelTypes.h"

namespace engine {

struct CCFontFace;  // one FreeType face (defined in the .cpp)

// An 8-bit alpha image: rows from the top, `stride` bytes apart.
struct CCLabelBitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* data() const { return pixels.empty() ? nullptr : pixels.data(); }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
    bool empty() const { return pixels.empty(); }
};

// A glyph's ink rectangle in bitmap pixels (x right, y down from the top row).
struct CCGlyphBox {
    uint32_t codepoint = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

struct CCTextGlyph {
    uint32_t codepoint = 0;
    CCFontFace* face = nullptr;
    unsigned int glyphIndex = 0;
    int32_t x26 = 0;        // pen position on the line (kerning included), 26.6 pixels
    int32_t advance26 = 0;  // hinted advance, 26.6 pixels
};

struct CCTextLine {
    std::vector<CCTextGlyph> glyphs;
    int32_t width26 = 0;  // advances and kernings, 26.6 pixels
    int widthPixels() const { return static_cast<int>((width26 + 63) >> 6); }
};

struct CCTextLayout {
    std::vector<CCTextLine> lines;  // empty for the empty text
    float fontSize = 0;
    // The backend generation the face pointers belong to (see purge()).
    uint64_t generation = 0;
    int lineHeight = 0;  // pixels
    int ascender = 0;    // pixels above the baseline
    int descender = 0;   // pixels below the baseline (negative or 0)
    int width() const;   // ceil of the widest line
    int height() const { return static_cast<int>(lines.size()) * lineHeight; }
};

class CCFontBackend {
public:
    static constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr size_t kMaxFallbackFiles = 64;
    // Largest bitmap side the rasteriser produces.
    static constexpr int kMaxBitmapSide = 8192;

    static CCFontBackend* shared();
    // Closes every face and forgets the logged names. Layouts made before
    // hold stale face pointers: rasterise() draws nothing for them, and
    // labels lay out again (their layout's generation differs).
    static void purge();
    static uint64_t generation();

    // The file a font name resolves to (see above); logs a missing name once.
    std::string resolveFontFile(const std::string& fontName);

    // Lays out the text with the font file at the pixel size. wrapWidth > 0
    // wraps lines at that width: at spaces (the space at the break is
    // dropped), between CJK characters, and inside a word longer than the
    // width. '\n' starts a new line; a tab is drawn as one space; '\r', the
    // other C0 controls, DEL, U+200B and U+FEFF are skipped. False (and an
    // empty layout) when the size is not positive or the file cannot be
    // opened (logged once per file).
    bool layoutText(const std::string& text, const std::string& fontFile, float fontSize, float wrapWidth,
                    CCTextLayout* out);

    // Draws the layout into a width x height bitmap: line i's baseline sits
    // at top + i x lineHeight + ascender, where top places the text block
    // by the vertical alignment (top 0, centre floor((height - text
    // height) / 2), bottom height - text height), and each line starts at
    // left 0, floor((width - line width) / 2) or width - line width.
    // Overlapping glyphs combine by maximum; ink outside the bitmap is
    // clipped. `boxes` (optional) receives every drawn glyph's ink box.
    void rasterise(const CCTextLayout& layout, int width, int height, CCTextAlignment hAlign,
                   CCVerticalTextAlignment vAlign, CCLabelBitmap* out, std::vector<CCGlyphBox>* boxes = nullptr);

    // The file of the face that draws a character for a text in fontFile
    // (the file itself, a fallback font's file, or empty when fontFile does
    // not open).
    std::string faceFileFor(const std::string& fontFile, uint32_t codepoint);

    size_t openFaceCount() const;

    CCFontBackend(const CCFontBackend&) = delete;
    CCFontBackend& operator=(const CCFontBackend&) = delete;

private:
    CCFontBackend();
    ~CCFontBackend();

    CCFontFace* face(const std::string& file);
    bool setSize(CCFontFace* face, float fontSize);
    // The face and glyph index that draw c for a text in `primary`.
    CCFontFace* glyphFor(CCFontFace* primary, uint32_t c, unsigned int* glyphIndex);
    const std::vector<std::string>& fallbackFiles();

    void* m_library = nullptr;  // FT_Library
    std::map<std::string, std::unique_ptr<CCFontFace>> m_faces;  // null entry: failed to open
    std::set<std::string> m_loggedMissing;
    std::set<std::string> m_loggedUnopenable;
    std::vector<std::string> m_fallbackFiles;
    bool m_fallbackScanned = false;
    std::map<uint32_t, CCFontFace*> m_fallbackFor;  // null: no installed font has it
};

}  // namespace engine
