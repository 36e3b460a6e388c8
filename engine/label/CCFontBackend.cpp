/*
 * Measures text and draws it into 8-bit coverage bitmaps with FreeType. A font name is resolved to
 * a file, the layout step picks a face for each character, breaks lines and stores pen positions
 * in 1/64 pixel, and the raster step draws that layout. Layouts hold plain pointers to faces owned
 * by the shared backend, so each carries the generation it was made in, and a purge changes the
 * generation to mark them stale. One face object serves every size, so its size must be set before
 * glyphs are loaded from it.
 */
#include "engine/label/CCFontBackend.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/director/CCDirector.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"

namespace engine {

// Owns one FreeType face, which has to be closed before the library it came from. A size of 0
// means that no size is known to be set.
struct CCFontFace {
    FT_Face face = nullptr;
    std::string file;
    float size = 0;  // the pixel size last set on the face
    bool kerning = false;
    ~CCFontFace() {
        if (face) FT_Done_Face(face);
    }
};

namespace {

CCFontBackend* g_backend = nullptr;
uint64_t g_generation = 1;

// CJK fonts of Debian packages, preferred as glyph fallbacks when installed.
const char* const kCJKCandidates[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
    "/usr/share/fonts/truetype/arphic/ukai.ttc",
    "/usr/share/fonts/truetype/unfonts-core/UnDotum.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
};

// Only s is folded, and only its ASCII letters, so the suffix must be given in lower case.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[s.size() - n + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

bool isFontFileName(const std::string& s) {
    return endsWithNoCase(s, ".ttf") || endsWithNoCase(s, ".otf") || endsWithNoCase(s, ".ttc");
}

// stat follows symbolic links, so a link to a font file counts as a regular file.
bool regularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Font files under dir, recursively (bounded depth and count).
void scanFonts(const std::string& dir, int depth, std::vector<std::string>* out, size_t limit) {
    // The top directory has depth 0, so five levels are read. The count is tested only on entry,
    // so a single large directory can carry the list past the limit.
    if (depth > 4 || out->size() >= limit * 4) return;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        // Skips hidden entries along with "." and "..", which would make the recursion visit the
        // same directories again.
        if (e->d_name[0] == '.') continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    // readdir promises no order; sorting keeps the choice of fallback fonts stable between runs.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string p = dir + "/" + n;
        struct stat st;
        if (stat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            scanFonts(p, depth + 1, out, limit);
        else if (S_ISREG(st.st_mode) && isFontFileName(n))
            out->push_back(p);
    }
}

// Controls other than line feed and tab, and invisible marks fonts rarely have.
bool isSkippedControl(uint32_t c) {
    return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c == 0x200B || c == 0xFEFF;
}
// U+3000 is the ideographic space. A no-break space is not listed, so it offers no break.
bool isBreakSpace(uint32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

}  // namespace

int CCTextLayout::width() const {
    int w = 0;
    for (const CCTextLine& l : lines) w = std::max(w, l.widthPixels());
    return w;
}

CCFontBackend* CCFontBackend::shared() {
    if (!g_backend) {
        g_backend = new CCFontBackend();
        // Runs again for each backend created after a purge.
        CCDirector::sharedDirector()->addPurgeHook("engine.fontBackend", kCCPurgeOrderFonts, [] { purge(); });
    }
    return g_backend;
}

void CCFontBackend::purge() {
    delete g_backend;
    g_backend = nullptr;
    // Raised even when no backend existed. Layouts made earlier no longer match, which keeps their
    // dead face pointers from being followed.
    ++g_generation;
}

uint64_t CCFontBackend::generation() { return g_generation; }

CCFontBackend::CCFontBackend() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        log("CCFontBackend: FreeType could not be initialised");
        // The backend stays usable without a library: face() then gives null for each file and
        // layoutText returns false.
        lib = nullptr;
    }
    m_library = lib;
}

CCFontBackend::~CCFontBackend() {
    // These are plain pointers into m_faces, so they are dropped before the faces they refer to.
    m_fallbackFor.clear();
    m_faces.clear();  // faces before the library
    if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

size_t CCFontBackend::openFaceCount() const {
    size_t n = 0;
    // A null entry records a file that could not be opened.
    for (const auto& f : m_faces)
        if (f.second) ++n;
    return n;
}

// Failures are remembered as null entries too, so a bad file is tried once per backend and again
// only after a purge.
CCFontFace* CCFontBackend::face(const std::string& file) {
    auto it = m_faces.find(file);
    if (it != m_faces.end()) return it->second.get();
    std::unique_ptr<CCFontFace> f;
    if (m_library && regularFile(file)) {
        FT_Face ft = nullptr;
        // Face index 0 means that only the first font of a .ttc collection is used.
        if (FT_New_Face(static_cast<FT_Library>(m_library), file.c_str(), 0, &ft) == 0) {
            // Fonts with fixed bitmap sizes only are turned away, since setSize asks for arbitrary
            // sizes.
            if (FT_IS_SCALABLE(ft)) {
                f.reset(new CCFontFace());
                f->face = ft;
                f->file = file;
                f->kerning = FT_HAS_KERNING(ft);
            } else {
                FT_Done_Face(ft);
            }
        }
    }
    // Taken before the move empties f. The face stays at this address while the table owns it.
    CCFontFace* raw = f.get();
    m_faces[file] = std::move(f);
    return raw;
}

bool CCFontBackend::setSize(CCFontFace* f, float fontSize) {
    if (f->size == fontSize) return true;
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 12.5 becomes 800. Tiny
    // sizes are raised to one unit, as a 0 would not ask for a small size.
    FT_F26Dot6 size26 = static_cast<FT_F26Dot6>(std::lround(fontSize * 64.0f));
    if (size26 < 1) size26 = 1;
    if (FT_Set_Char_Size(f->face, 0, size26, 72, 72) != 0) {
        // The face's size is now uncertain; 0 matches no valid request, so the next call sets it
        // again.
        f->size = 0;
        return false;
    }
    f->size = fontSize;
    return true;
}

std::string CCFontBackend::resolveFontFile(const std::string& fontName) {
    if (fontName.empty()) return kDefaultFontFile;
    // A name without a font file ending, such as a bare family name, goes straight to the default
    // font.
    if (isFontFileName(fontName)) {
        CCFileUtils* fu = CCFileUtils::sharedFileUtils();
        std::string full = fu->fullPathForFilename(fontName);
        if (fu->isFileExist(full) && face(full)) return full;
    }
    // insert reports true only for a new name, so each missing font is logged once per backend.
    if (m_loggedMissing.insert(fontName).second)
        log("CCFontBackend: font \"%s\" not found, using DejaVu Sans (%s)", fontName.c_str(), kDefaultFontFile);
    return kDefaultFontFile;
}

const std::vector<std::string>& CCFontBackend::fallbackFiles() {
    if (m_fallbackScanned) return m_fallbackFiles;
    m_fallbackScanned = true;
    std::vector<std::string> all;
    for (const char* c : kCJKCandidates)
        if (regularFile(c)) all.push_back(c);
    // Placed before the scan results, so it is preferred to them. The scan may find the same files
    // again; the loop below keeps the first occurrence.
    all.push_back(kDefaultFontFile);
    scanFonts("/usr/share/fonts", 0, &all, kMaxFallbackFiles);
    for (const std::string& f : all) {
        if (m_fallbackFiles.size() >= kMaxFallbackFiles) break;
        if (std::find(m_fallbackFiles.begin(), m_fallbackFiles.end(), f) == m_fallbackFiles.end())
            m_fallbackFiles.push_back(f);
    }
    return m_fallbackFiles;
}

CCFontFace* CCFontBackend::glyphFor(CCFontFace* primary, uint32_t c, unsigned int* glyphIndex) {
    // FreeType returns index 0 for a character the face does not have.
    FT_UInt gi = FT_Get_Char_Index(primary->face, c);
    if (gi != 0) {
        *glyphIndex = gi;
        return primary;
    }
    CCFontFace* found = nullptr;
    auto it = m_fallbackFor.find(c);
    if (it != m_fallbackFor.end()) {
        found = it->second;
    } else {
        for (const std::string& file : fallbackFiles()) {
            CCFontFace* f = face(file);
            if (f && FT_Get_Char_Index(f->face, c) != 0) {
                found = f;
                break;
            }
        }
        // A null is stored as well, so a character found in no font costs one search. The
        // character alone can be the key because the primary face is asked first.
        m_fallbackFor[c] = found;
    }
    if (found && found != primary) {
        *glyphIndex = FT_Get_Char_Index(found->face, c);
        return found;
    }
    *glyphIndex = 0;  // the face's missing-glyph box
    return primary;
}

// Gives the primary file when no fallback has the character, and an empty string when the primary
// cannot be opened.
std::string CCFontBackend::faceFileFor(const std::string& fontFile, uint32_t codepoint) {
    CCFontFace* primary = face(fontFile);
    if (!primary) return std::string();
    unsigned int gi = 0;
    return glyphFor(primary, codepoint, &gi)->file;
}

bool CCFontBackend::layoutText(const std::string& text, const std::string& fontFile, float fontSize,
                               float wrapWidth, CCTextLayout* out) {
    *out = CCTextLayout();
    // Written as a negated comparison so that NaN is refused as well.
    if (!(fontSize > 0) || !std::isfinite(fontSize)) return false;
    CCFontFace* primary = face(fontFile);
    if (!primary || !setSize(primary, fontSize)) {
        if (m_loggedUnopenable.insert(fontFile).second)
            log("CCFontBackend: font file %s cannot be opened; text is not measured", fontFile.c_str());
        return false;
    }
    out->fontSize = fontSize;
    out->generation = g_generation;
    // Line metrics come from the primary face alone; taller fallback glyphs do not widen the line
    // spacing. Heights round up, so 1000/64 = 15.6 becomes 16, and a descender of -200/64 = -3.1
    // becomes -4.
    const FT_Size_Metrics& m = primary->face->size->metrics;
    out->lineHeight = static_cast<int>((m.height + 63) >> 6);
    out->ascender = static_cast<int>((m.ascender + 63) >> 6);
    out->descender = static_cast<int>(m.descender >> 6);  // floor (descender is <= 0)
    if (text.empty()) return true;

    // 0 means no wrapping. The cap of a million pixels keeps the product at 64 million units,
    // within int32_t.
    int32_t maxWidth26 = 0;
    if (wrapWidth > 0 && std::isfinite(wrapWidth))
        maxWidth26 = static_cast<int32_t>(std::min(wrapWidth, 1.0e6f) * 64.0f + 0.5f);

    struct Item {
        CCTextGlyph g;
        int32_t kern26;  // with the previous item when both come from one face
    };
    std::vector<uint32_t> chars = utf8Decode(text);
    size_t pos = 0;
    while (true) {
        // One paragraph: [pos, '\n' or end).
        std::vector<Item> items;
        CCFontFace* prevFace = nullptr;
        unsigned int prevIndex = 0;
        for (; pos < chars.size() && chars[pos] != '\n'; ++pos) {
            uint32_t c = chars[pos];
            // A skipped character leaves prevFace and prevIndex alone, so its neighbours are still
            // kerned as a pair.
            if (isSkippedControl(c)) continue;
            unsigned int gi = 0;
            CCFontFace* f = glyphFor(primary, c == '\t' ? ' ' : c, &gi);  // a tab is one space wide
            Item it{};
            it.g.codepoint = c;
            it.g.face = f;
            it.g.glyphIndex = gi;
            // A fallback face may still be set to another size. If sizing or loading fails, the
            // glyph stays in the line with an advance of 0.
            if (setSize(f, fontSize) && FT_Load_Glyph(f->face, gi, FT_LOAD_DEFAULT) == 0)
                it.g.advance26 = static_cast<int32_t>(f->face->glyph->advance.x);
            it.kern26 = 0;
            // Glyph indices mean something only within their own face, so pairs across faces are
            // not kerned, nor are missing-glyph boxes.
            if (f == prevFace && f->kerning && prevIndex != 0 && gi != 0) {
                FT_Vector k;
                if (FT_Get_Kerning(f->face, prevIndex, gi, FT_KERNING_DEFAULT, &k) == 0)
                    it.kern26 = static_cast<int32_t>(k.x);
            }
            prevFace = f;
            prevIndex = gi;
            items.push_back(it);
        }

        // Break the paragraph into lines.
        size_t start = 0;
        const size_t n = items.size();
        // Runs at least once, so an empty paragraph still yields a line: "a\n\nb" gives three
        // lines and "a\n" gives two.
        do {
            size_t end = n, next = n;  // glyphs [start, end) form the line; the next line starts at next
            if (maxWidth26 > 0) {
                int32_t pen = 0;
                size_t opportunity = n;  // the last index before which the line may break
                for (size_t i = start; i < n; ++i) {
                    uint32_t c = items[i].g.codepoint;
                    bool space = isBreakSpace(c);
                    // A break is allowed before a non-space that follows a space, or where either
                    // neighbour is a CJK character.
                    if (i > start && !space &&
                        (isBreakSpace(items[i - 1].g.codepoint) || isCJKCharacter(c) ||
                         isCJKCharacter(items[i - 1].g.codepoint)))
                        opportunity = i;
                    int32_t after = pen + (i > start ? items[i].kern26 : 0) + items[i].g.advance26;
                    // Example with a limit of 640 and advances of 192: in "ab cd" the c would end
                    // at 768, so the line breaks at c and keeps "ab". "abcde" has no opportunity
                    // and is cut before d. Spaces may overrun the limit, and i > start keeps at
                    // least one glyph per line, so the loop always advances.
                    if (i > start && !space && after > maxWidth26) {
                        end = next = (opportunity != n ? opportunity : i);
                        break;
                    }
                    pen = after;
                }
                if (next < n)  // a wrapped line drops the spaces it breaks at
                    while (end > start && isBreakSpace(items[end - 1].g.codepoint)) --end;
            }
            CCTextLine line;
            int32_t pen = 0;
            for (size_t i = start; i < end; ++i) {
                CCTextGlyph g = items[i].g;
                // The first glyph's kerning belongs to a pair split by the line break, so it is
                // left out.
                if (i > start) pen += items[i].kern26;
                g.x26 = pen;
                pen += g.advance26;
                line.glyphs.push_back(g);
            }
            line.width26 = pen;
            out->lines.push_back(std::move(line));
            start = next;
        } while (start < n);

        if (pos >= chars.size()) break;
        ++pos;  // the line feed
    }
    return true;
}

void CCFontBackend::rasterise(const CCTextLayout& layout, int width, int height, CCTextAlignment hAlign,
                              CCVerticalTextAlignment vAlign, CCLabelBitmap* out, std::vector<CCGlyphBox>* boxes) {
    *out = CCLabelBitmap();
    if (boxes) boxes->clear();
    if (width <= 0 || height <= 0) return;
    // After a purge the face pointers are dead, so the bitmap stays empty. A layout without lines
    // holds no pointers and still gets a blank bitmap.
    if (layout.generation != g_generation && !layout.lines.empty()) return;
    if (width > kMaxBitmapSide || height > kMaxBitmapSide) {
        log("CCFontBackend: bitmap of %d x %d refused (largest side %d)", width, height, kMaxBitmapSide);
        return;
    }
    out->width = width;
    out->height = height;
    out->stride = width;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);

    // Rounds down for negative values too: -3 gives -2, where plain division gives -1. Negative
    // values arise when the text is larger than the bitmap.
    auto floorDiv2 = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    int textHeight = layout.height();
    int top = 0;
    if (vAlign == kCCVerticalTextAlignmentCenter) top = floorDiv2(height - textHeight);
    else if (vAlign == kCCVerticalTextAlignmentBottom) top = height - textHeight;

    for (size_t li = 0; li < layout.lines.size(); ++li) {
        const CCTextLine& line = layout.lines[li];
        int lw = line.widthPixels();
        int left = 0;
        if (hAlign == kCCTextAlignmentCenter) left = floorDiv2(width - lw);
        else if (hAlign == kCCTextAlignmentRight) left = width - lw;
        // With top 0, a line height of 20 and an ascender of 15, the second line's baseline is at
        // 35.
        int baseline = top + static_cast<int>(li) * layout.lineHeight + layout.ascender;
        for (const CCTextGlyph& g : line.glyphs) {
            CCFontFace* f = g.face;
            if (!f || !setSize(f, layout.fontSize)) continue;
            if (FT_Load_Glyph(f->face, g.glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0) continue;
            // FreeType reuses this slot at the next load from the face, so the bitmap must be
            // copied before then.
            FT_GlyphSlot slot = f->face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            // Spaces have no bitmap and so get no box either.
            if (bm.width == 0 || bm.rows == 0 || !bm.buffer || bm.pitch <= 0) continue;
            if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) continue;
            // Rounds the pen to the nearest pixel: 100/64 = 1.56 gives 2.
            int gx = left + ((g.x26 + 32) >> 6) + slot->bitmap_left;
            int gy = baseline - slot->bitmap_top;
            int bw = static_cast<int>(bm.width), bh = static_cast<int>(bm.rows);
            // Recorded before clipping, so a box can lie partly or wholly outside the bitmap.
            if (boxes) boxes->push_back(CCGlyphBox{g.codepoint, gx, gy, bw, bh});
            for (int y = 0; y < bh; ++y) {
                int ty = gy + y;
                if (ty < 0 || ty >= height) continue;
                // Rows are pitch bytes apart, which can be more than the glyph's width.
                const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                uint8_t* dst = &out->pixels[static_cast<size_t>(ty) * out->stride];
                for (int x = 0; x < bw; ++x) {
                    int tx = gx + x;
                    if (tx < 0 || tx >= width) continue;
                    // Mono bitmaps hold eight pixels per byte, the highest bit leftmost: x = 10
                    // reads byte 1 with mask 0x20.
                    uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_GRAY
                                    ? row[x]
                                    : ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0);
                    // Keeping the larger value stops the empty parts of a glyph's rectangle from
                    // erasing a neighbour it overlaps.
                    if (v > dst[tx]) dst[tx] = v;
                }
            }
        }
    }
}

}  // namespace engine
