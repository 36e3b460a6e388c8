#pragma once
// A bitmap font description read from a .fnt file in the text format
// (engine/label/FORMAT.md lists the keys). Parsing is bounded and checked:
// a line that is malformed (a value that is not a whole number in range, a
// required key missing, a glyph outside its page, a page id out of range,
// a count beyond the limits below) is refused with a log line naming the
// file and the line number, and the rest of the file is still read. A file
// is refused as a whole (null from create) when it cannot be read, is
// larger than kMaxFileBytes, has no valid "common" line (line height > 0),
// or no valid page 0.
//
// Main thread only (the configuration cache is unguarded).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

struct CCBMFontChar {
    uint32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // rectangle in the page image, pixels from its top-left
    int xOffset = 0, yOffset = 0;             // from the pen position and the line top
    int xAdvance = 0;
    int page = 0;
};

class CCBMFontConfiguration : public CCObject {
public:
    static constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr size_t kMaxLineBytes = 4096;
    static constexpr size_t kMaxChars = 65536;
    static constexpr size_t kMaxKernings = 262144;
    static constexpr int kMaxPages = 16;
    static constexpr int kMaxValue = 65535;  // largest coordinate, size or line height

    // Reads the file (found through the file utilities). Autoreleased; null
    // when the file is refused.
    static CCBMFontConfiguration* create(const std::string& fntFile);
    // Parses text as if read from `fullPath` (pages resolve next to it).
    bool initWithText(const std::string& text, const std::string& fullPath);

    // Shared configurations by full path: parsed once, retained by the cache.
    static CCBMFontConfiguration* cached(const std::string& fntFile);
    static void purgeCache();

    const std::string& getFullPath() const { return m_fullPath; }
    const std::string& getFace() const { return m_face; }
    int getInfoSize() const { return m_infoSize; }
    int getLineHeight() const { return m_lineHeight; }
    int getBase() const { return m_base; }
    int getScaleW() const { return m_scaleW; }
    int getScaleH() const { return m_scaleH; }
    int getPageCount() const { return m_pageCount; }
    // The page image as written in the file, and its path next to the .fnt.
    std::string getPageFile(int page) const;
    std::string getPageImagePath(int page) const;
    const CCBMFontChar* getChar(uint32_t id) const;
    size_t getCharCount() const { return m_chars.size(); }
    int getKerning(uint32_t first, uint32_t second) const;
    size_t getKerningCount() const { return m_kernings.size(); }
    // Lines refused while parsing.
    int getRefusedLines() const { return m_refused; }

private:
    void refuse(int lineNo, const char* what);

    std::string m_fullPath;
    std::string m_face;
    int m_infoSize = 0;
    int m_lineHeight = 0;
    int m_base = 0;
    int m_scaleW = 0;
    int m_scaleH = 0;
    int m_pageCount = 0;
    std::map<int, std::string> m_pages;
    std::map<uint32_t, CCBMFontChar> m_chars;
    std::map<std::pair<uint32_t, uint32_t>, int> m_kernings;
    int m_refused = 0;
};

}  // namespace engine
