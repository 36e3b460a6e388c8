/*
 * Parses the text of a .fnt file into pages, glyphs and kernings, and shares the results by full
 * path. Each line is split into a tag and string fields, whose numbers are range-checked before
 * anything is stored, so a refused line leaves the tables as they were. Lines may come in any
 * order, so limits set by the common line are applied to earlier pages when it is read and to
 * earlier glyphs after the last line. The cache holds one reference to each configuration until it
 * is purged.
 */
#include "engine/label/CCBMFontConfiguration.h"

#include <cerrno>
#include <cstdlib>

#include "engine/director/CCDirector.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"

namespace engine {

namespace {

// The map is built on first use, so no other static initialiser can reach it too early.
std::map<std::string, CCBMFontConfiguration*>& cache() {
    static std::map<std::string, CCBMFontConfiguration*> c;
    return c;
}

typedef std::map<std::string, std::string> Fields;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// "tag key=value key="quoted value" ..." into the tag and its fields; false
// for a malformed pair (no '=', an empty key, an unterminated quote).
bool splitLine(const std::string& line, std::string* tag, Fields* fields) {
    // On failure the tag and the pairs read so far remain in the outputs, so the result must be
    // checked before they are used.
    size_t i = 0, n = line.size();
    while (i < n && isBlank(line[i])) ++i;
    size_t t = i;
    while (i < n && !isBlank(line[i])) ++i;
    *tag = line.substr(t, i - t);
    // One pair per round. A key given twice keeps its last value.
    while (true) {
        while (i < n && isBlank(line[i])) ++i;
        if (i >= n) return true;
        size_t k = i;
        while (i < n && line[i] != '=' && !isBlank(line[i])) ++i;
        // Refuses "x" and "x =5", where no '=' directly follows the key, and "=5", where the key
        // is empty.
        if (i >= n || line[i] != '=' || i == k) return false;
        std::string key = line.substr(k, i - k);
        ++i;  // '='
        std::string value;
        if (i < n && line[i] == '"') {
            // There is no escape for a quote inside a quoted value; the next quote ends it.
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) return false;
            value = line.substr(i + 1, close - i - 1);
            i = close + 1;
            // A closing quote must be followed by a blank or the line's end, so face="A"b is
            // refused instead of starting a new key at b.
            if (i < n && !isBlank(line[i])) return false;
        } else {
            size_t v = i;
            while (i < n && !isBlank(line[i])) ++i;
            // This may be empty, as in "x=". number() then refuses it even for an optional key,
            // because the key is present.
            value = line.substr(v, i - v);
        }
        (*fields)[key] = value;
    }
}

// A whole decimal number in [lo, hi]; absent keys give `def` when `required` is false.
bool number(const Fields& f, const char* key, long lo, long hi, bool required, long def, long* out) {
    auto it = f.find(key);
    if (it == f.end()) {
        *out = def;
        return !required;
    }
    const std::string& s = it->second;
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = strtol(s.c_str(), &end, 10);
    // Each test catches a different failure: errno an overflow of long, the end pointer trailing
    // text such as "12px", and the bounds a valid number out of range. The output is left
    // unwritten in these cases.
    if (errno != 0 || end != s.c_str() + s.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

CCBMFontConfiguration* CCBMFontConfiguration::create(const std::string& fntFile) {
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    std::string full = fu->fullPathForFilename(fntFile);
    std::string text;
    if (fntFile.empty() || !fu->isFileExist(full) || !fu->readFile(full, &text)) {
        log("CCBMFontConfiguration: bitmap font %s refused: the file cannot be read", fntFile.c_str());
        return nullptr;
    }
    if (text.size() > kMaxFileBytes) {
        log("CCBMFontConfiguration: bitmap font %s refused: larger than %zu bytes", full.c_str(), kMaxFileBytes);
        return nullptr;
    }
    CCBMFontConfiguration* c = new CCBMFontConfiguration();
    return autoreleasedIf(c, c->initWithText(text, full));
}

CCBMFontConfiguration* CCBMFontConfiguration::cached(const std::string& fntFile) {
    std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(fntFile);
    // Keyed by the resolved path, so two names that lead to the same file share one configuration.
    auto it = cache().find(full);
    if (it != cache().end()) return it->second;
    CCBMFontConfiguration* c = create(fntFile);
    if (!c) return nullptr;  // a refused file is tried again next time (it may be fixed by an update)
    // create() returns an autoreleased object; this reference keeps it alive beyond the pool and
    // is the one purgeCache gives back.
    c->retain();
    // Tested before the insertion below, so the hook is added with the first entry, and again with
    // the first entry after a purge.
    if (cache().empty())
        CCDirector::sharedDirector()->addPurgeHook("engine.bmfontCache", kCCPurgeOrderFonts, [] { purgeCache(); });
    cache()[full] = c;
    return c;
}

// Gives up only the cache's own references: a configuration retained elsewhere survives, while an
// unretained pointer from cached() must not be used afterwards. The next cached() call parses the
// file anew.
void CCBMFontConfiguration::purgeCache() {
    for (auto& e : cache()) e.second->release();
    cache().clear();
}

// Only counts and logs. The caller has to skip the line itself.
void CCBMFontConfiguration::refuse(int lineNo, const char* what) {
    ++m_refused;
    log("CCBMFontConfiguration: %s:%d: line refused (%s)", m_fullPath.c_str(), lineNo, what);
}

// Meant for a freshly constructed object: the tables are not cleared first, so pages and glyphs of
// an earlier call would make the new ones count as repeated.
bool CCBMFontConfiguration::initWithText(const std::string& text, const std::string& fullPath) {
    m_fullPath = fullPath;
    bool haveCommon = false;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // A last line without a line feed ends at the end of the text; pos then moves past the
        // size and ends the loop.
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        // Files with CRLF line ends would otherwise carry the '\r' into the last value and fail
        // its number check.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxLineBytes) {
            refuse(lineNo, "longer than 4096 bytes");
            continue;
        }
        std::string tag;
        Fields f;
        if (!splitLine(line, &tag, &f)) {
            refuse(lineNo, "malformed key=value pair");
            continue;
        }
        if (tag.empty()) continue;  // blank line
        // Scratch values shared by the branches, each set by number() before use. As they are long
        // and the inputs at most 65535, sums such as x + width cannot overflow.
        long a, b, c, d, e, g, h, k, p;
        if (tag == "info") {
            if (!number(f, "size", -kMaxValue, kMaxValue, false, 0, &a)) {
                refuse(lineNo, "info size");
                continue;
            }
            m_face = f.count("face") ? f["face"] : std::string();
            m_infoSize = static_cast<int>(a);
        } else if (tag == "common") {
            // Only a common line that passed its checks sets the flag, so a valid one may still
            // follow a refused one.
            if (haveCommon) {
                refuse(lineNo, "repeated common");
                continue;
            }
            if (!number(f, "lineHeight", 1, kMaxValue, true, 0, &a) ||
                !number(f, "base", 0, kMaxValue, false, 0, &b) ||
                !number(f, "scaleW", 0, kMaxValue, false, 0, &c) ||
                !number(f, "scaleH", 0, kMaxValue, false, 0, &d) ||
                !number(f, "pages", 1, kMaxPages, false, 1, &e)) {
                refuse(lineNo, "common needs lineHeight 1..65535, base, scaleW, scaleH 0..65535, pages 1..16");
                continue;
            }
            // Pages read before this line were checked only against kMaxPages. With pages=2, an
            // earlier page 2 is removed here and reported under the number of the common line.
            for (auto it = m_pages.begin(); it != m_pages.end();) {
                if (it->first >= e) {
                    refuse(lineNo, "an earlier page id is beyond the page count");
                    it = m_pages.erase(it);
                } else {
                    ++it;
                }
            }
            haveCommon = true;
            m_lineHeight = static_cast<int>(a);
            m_base = static_cast<int>(b);
            m_scaleW = static_cast<int>(c);
            m_scaleH = static_cast<int>(d);
            m_pageCount = static_cast<int>(e);
        } else if (tag == "page") {
            int limit = haveCommon ? m_pageCount : kMaxPages;
            auto file = f.find("file");
            if (!number(f, "id", 0, limit - 1, true, 0, &a) || file == f.end() || file->second.empty()) {
                refuse(lineNo, "page needs an id below the page count and a file");
                continue;
            }
            // The first page line for an id wins.
            if (m_pages.count(static_cast<int>(a))) {
                refuse(lineNo, "repeated page id");
                continue;
            }
            m_pages[static_cast<int>(a)] = file->second;
        } else if (tag == "chars") {
            // The count is only checked for range. It neither sizes nor limits the table, and a
            // bad one does not affect the glyphs that follow.
            if (!number(f, "count", 0, static_cast<long>(kMaxChars), false, 0, &a)) refuse(lineNo, "chars count");
        } else if (tag == "char") {
            int pageLimit = haveCommon ? m_pageCount : kMaxPages;
            if (!number(f, "id", 0, 0x10FFFF, true, 0, &a) || !number(f, "x", 0, kMaxValue, true, 0, &b) ||
                !number(f, "y", 0, kMaxValue, true, 0, &c) || !number(f, "width", 0, kMaxValue, true, 0, &d) ||
                !number(f, "height", 0, kMaxValue, true, 0, &e) ||
                !number(f, "xoffset", -kMaxValue, kMaxValue, false, 0, &g) ||
                !number(f, "yoffset", -kMaxValue, kMaxValue, false, 0, &h) ||
                !number(f, "xadvance", -kMaxValue, kMaxValue, true, 0, &k) ||
                !number(f, "page", 0, pageLimit - 1, false, 0, &p)) {
                refuse(lineNo, "char needs id, x, y, width, height, xadvance in range (and a known page)");
                continue;
            }
            // A size of 0 means the page size is not known, which is also the state before the
            // common line, and turns that check off. With scaleW=256, x=250 and width=6 reach
            // exactly 256 and pass; width=7 is refused.
            if ((m_scaleW > 0 && b + d > m_scaleW) || (m_scaleH > 0 && c + e > m_scaleH)) {
                refuse(lineNo, "char rectangle outside its page");
                continue;
            }
            if (m_chars.count(static_cast<uint32_t>(a))) {
                refuse(lineNo, "repeated char id");
                continue;
            }
            // Tested after the repeat check, so at the limit a repeated id is still reported as
            // repeated.
            if (m_chars.size() >= kMaxChars) {
                refuse(lineNo, "more than 65536 chars");
                continue;
            }
            CCBMFontChar ch;
            ch.id = static_cast<uint32_t>(a);
            ch.x = static_cast<int>(b);
            ch.y = static_cast<int>(c);
            ch.width = static_cast<int>(d);
            ch.height = static_cast<int>(e);
            ch.xOffset = static_cast<int>(g);
            ch.yOffset = static_cast<int>(h);
            ch.xAdvance = static_cast<int>(k);
            ch.page = static_cast<int>(p);
            m_chars[ch.id] = ch;
        } else if (tag == "kernings") {
            if (!number(f, "count", 0, static_cast<long>(kMaxKernings), false, 0, &a)) refuse(lineNo, "kernings count");
        } else if (tag == "kerning") {
            if (!number(f, "first", 0, 0x10FFFF, true, 0, &a) || !number(f, "second", 0, 0x10FFFF, true, 0, &b) ||
                !number(f, "amount", -kMaxValue, kMaxValue, true, 0, &c)) {
                refuse(lineNo, "kerning needs first, second and amount");
                continue;
            }
            if (m_kernings.size() >= kMaxKernings) {
                refuse(lineNo, "more than 262144 kernings");
                continue;
            }
            // Unlike pages and glyphs, a repeated pair replaces the earlier amount.
            m_kernings[std::make_pair(static_cast<uint32_t>(a), static_cast<uint32_t>(b))] = static_cast<int>(c);
        } else {
            refuse(lineNo, "unknown tag");
        }
    }
    if (!haveCommon) {
        log("CCBMFontConfiguration: bitmap font %s refused: no valid common line", m_fullPath.c_str());
        return false;
    }
    if (!m_pages.count(0)) {
        log("CCBMFontConfiguration: bitmap font %s refused: no valid page 0", m_fullPath.c_str());
        return false;
    }
    // Glyphs read before the common line that counts were not checked
    // against its page count and size.
    int withoutPage = 0, outside = 0;
    // This also catches pages within the count that got no page line: with pages=3 but only pages
    // 0 and 1 described, glyphs on page 2 go. These drops are logged as totals and are not added
    // to m_refused.
    for (auto it = m_chars.begin(); it != m_chars.end();) {
        const CCBMFontChar& c = it->second;
        if (!m_pages.count(c.page) || c.page >= m_pageCount) {
            it = m_chars.erase(it);
            ++withoutPage;
        } else if ((m_scaleW > 0 && c.x + c.width > m_scaleW) || (m_scaleH > 0 && c.y + c.height > m_scaleH)) {
            it = m_chars.erase(it);
            ++outside;
        } else {
            ++it;
        }
    }
    if (withoutPage)
        log("CCBMFontConfiguration: %s: %d glyphs on pages without a page line dropped", m_fullPath.c_str(),
            withoutPage);
    if (outside)
        log("CCBMFontConfiguration: %s: %d glyphs outside their page dropped", m_fullPath.c_str(), outside);
    return true;
}

std::string CCBMFontConfiguration::getPageFile(int page) const {
    auto it = m_pages.find(page);
    return it == m_pages.end() ? std::string() : it->second;
}

// Resolves the name against the .fnt path, so the image is looked for beside the font file; empty
// for an unknown page.
std::string CCBMFontConfiguration::getPageImagePath(int page) const {
    auto it = m_pages.find(page);
    if (it == m_pages.end()) return std::string();
    return CCFileUtils::sharedFileUtils()->fullPathFromRelativeFile(it->second, m_fullPath);
}

// The pointer refers to the entry inside the map, so it is valid only while the configuration
// lives.
const CCBMFontChar* CCBMFontConfiguration::getChar(uint32_t id) const {
    auto it = m_chars.find(id);
    return it == m_chars.end() ? nullptr : &it->second;
}

// The order of the pair matters: first is the left key as the file gave it. A pair without an
// entry gives 0, the same as an explicit amount of 0.
int CCBMFontConfiguration::getKerning(uint32_t first, uint32_t second) const {
    auto it = m_kernings.find(std::make_pair(first, second));
    return it == m_kernings.end() ? 0 : it->second;
}

}  // namespace engine
