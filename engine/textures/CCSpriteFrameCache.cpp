/*
 * Keeps sprite frames in one dictionary keyed by name and fills it from atlas descriptions. The
 * file overloads resolve the path and meet in addFromFile, which reads the description, obtains
 * the texture if none was given and calls addFrames; callers with a ready dictionary reach
 * addFrames more directly. That method reduces four description formats to the same rectangle,
 * offset and original size, checks the rectangle against the texture and stores the frame. A
 * second map records the names each loaded file supplied, so that the file is not read twice and
 * its frames can be removed together.
 */
#include "engine/textures/CCSpriteFrameCache.h"

#include <cmath>
#include <cstdlib>

#include "engine/base/CCArray.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/textures/CCPlistReader.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

namespace engine {

namespace {

// Built on first use and null again after a purge, so a later request creates a new, empty cache.
CCSpriteFrameCache* g_frames = nullptr;

// "{a,b}" or "{{a,b},{c,d}}": exactly `n` numbers between braces and commas.
bool parseNumbers(const std::string& text, int n, float* out) {
    // Braces, commas, spaces and tabs are all skipped as separators; only the count of numbers and
    // the presence of an opening brace are checked. "{{2,3},{40,20}}" with n = 4 gives 2, 3, 40,
    // 20, while "2,3" with n = 2 fails for want of a brace.
    const char* p = text.c_str();
    int got = 0;
    bool sawBrace = false;
    while (*p) {
        if (*p == '{' || *p == '}' || *p == ',' || *p == ' ' || *p == '\t') {
            sawBrace = sawBrace || *p == '{';
            ++p;
            continue;
        }
        char* end = nullptr;
        double v = std::strtod(p, &end);
        // Tested before the write, so a surplus number cannot run past the n slots of out.
        if (end == p || got >= n || !std::isfinite(v) || std::fabs(v) > 1e7) return false;
        out[got++] = static_cast<float>(v);
        p = end;
    }
    return sawBrace && got == n;
}

// Typed access to the dictionary of one frame. The readers log the offending key and return false,
// so calls chained with && stop at the first bad field and produce one log line. It keeps
// references to both strings and an unretained dictionary pointer, so it must not outlive them.
class FrameReader {
public:
    FrameReader(const std::string& file, const std::string& frame, CCDictionary* d)
        : m_file(file), m_frame(frame), m_d(d) {}

    bool number(const char* key, float* out, bool required, float fallback = 0) {
        CCObject* o = m_d->objectForKey(key);
        double v = 0;
        if (!o) {
            if (required) return refuse(key);
            *out = fallback;
            return true;
        }
        if (!CCPlistReader::numberValue(o, &v) || !std::isfinite(v) || std::fabs(v) > 1e7) return refuse(key);
        *out = static_cast<float>(v);
        return true;
    }
    // An absent flag succeeds as false; only a value that cannot be converted refuses the frame.
    bool flag(const char* key, bool* out) {
        CCObject* o = m_d->objectForKey(key);
        *out = false;
        if (!o) return true;
        if (!CCPlistReader::boolValue(o, out)) return refuse(key);
        return true;
    }
    // n numbers from a "{...}" text; absent → fallback when not required.
    bool numbers(const char* key, int n, float* out, bool required, const float* fallback) {
        CCObject* o = m_d->objectForKey(key);
        std::string text;
        if (!o) {
            if (required) return refuse(key);
            // The fallback is read unchecked, so it may be null only when required is true.
            for (int i = 0; i < n; ++i) out[i] = fallback[i];
            return true;
        }
        if (!CCPlistReader::stringValue(o, &text) || !parseNumbers(text, n, out)) return refuse(key);
        return true;
    }
    bool refuse(const char* key) {
        log("CCSpriteFrameCache: \"%s\": frame \"%s\" refused: missing or bad \"%s\"", m_file.c_str(),
            m_frame.c_str(), key);
        return false;
    }

private:
    const std::string& m_file;
    const std::string& m_frame;
    CCDictionary* m_d;
};

}  // namespace

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache() {
    if (!g_frames) {
        g_frames = new CCSpriteFrameCache();
        CCDirector::sharedDirector()->addPurgeHook("engine.spriteFrameCache", kCCPurgeOrderSpriteFrames,
                                                   [] { CCSpriteFrameCache::purgeSharedSpriteFrameCache(); });
    }
    return g_frames;
}

// The pointer is cleared before the delete, so hasSharedSpriteFrameCache already answers false
// while the destructor runs. With no cache this deletes null, which does nothing.
void CCSpriteFrameCache::purgeSharedSpriteFrameCache() {
    CCSpriteFrameCache* c = g_frames;
    g_frames = nullptr;
    delete c;
}

bool CCSpriteFrameCache::hasSharedSpriteFrameCache() { return g_frames != nullptr; }

CCSpriteFrameCache::CCSpriteFrameCache() : m_frames(new CCDictionary()) {}

CCSpriteFrameCache::~CCSpriteFrameCache() { m_frames->release(); }

std::string CCSpriteFrameCache::fullPath(const std::string& plist) const {
    return CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    std::string full = fullPath(plist);
    size_t dot = full.find_last_of('.');
    size_t slash = full.find_last_of('/');
    // A dot counts as an extension only when it comes after the last slash. "atlas/hero.plist"
    // becomes "atlas/hero.png"; in "a.b/hero" the dot at 1 precedes the slash at 3, so ".png" is
    // appended to give "a.b/hero.png".
    std::string png = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                          ? full + ".png"
                          : full.substr(0, dot) + ".png";
    addFromFile(full, nullptr, png);
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    addFromFile(fullPath(plist), nullptr, textureFile);
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, CCTexture2D* texture) {
    if (!texture) {
        log("CCSpriteFrameCache: \"%s\": no texture", plist.c_str());
        return;
    }
    addFromFile(fullPath(plist), texture, std::string());
}

void CCSpriteFrameCache::addFromFile(const std::string& full, CCTexture2D* texture, const std::string& textureFile) {
    // A recorded file is skipped even when this call names another texture.
    if (m_loadedFiles.count(full)) return;
    CCDictionary* description = CCPlistReader::readDictionaryFile(full);
    if (!description) {
        log("CCSpriteFrameCache: cannot read atlas \"%s\"", full.c_str());
        return;
    }
    // Loaded only after the description has been read, so an unreadable atlas costs no texture
    // load.
    if (!texture) {
        texture = CCTextureCache::sharedTextureCache()->addImage(textureFile);
        if (!texture) {
            log("CCSpriteFrameCache: atlas \"%s\": cannot load its texture \"%s\"", full.c_str(),
                textureFile.c_str());
            description->release();
            return;
        }
    }
    std::vector<std::string> names;
    addFrames(description, texture, full, &names);
    description->release();
    // A file that yielded no frame is not recorded, so a later call reads it again.
    if (!names.empty()) m_loadedFiles[full] = names;
}

unsigned int CCSpriteFrameCache::addSpriteFramesWithDictionary(CCDictionary* description, CCTexture2D* texture,
                                                              const std::string& what) {
    // With no name list nothing enters m_loadedFiles, so isSpriteFramesFileLoaded does not learn
    // of this source.
    return addFrames(description, texture, what, nullptr);
}

unsigned int CCSpriteFrameCache::addFrames(CCDictionary* description, CCTexture2D* texture, const std::string& what,
                                           std::vector<std::string>* names) {
    if (!description || !texture) return 0;
    CCDictionary* frames = dynamic_cast<CCDictionary*>(description->objectForKey("frames"));
    if (!frames) {
        log("CCSpriteFrameCache: atlas \"%s\" has no \"frames\" dictionary", what.c_str());
        return 0;
    }
    // Without metadata or a format entry the format stays 0; an entry that is not convertible to a
    // number becomes -1 and fails the range test below.
    int format = 0;
    if (CCDictionary* meta = dynamic_cast<CCDictionary*>(description->objectForKey("metadata"))) {
        double f = 0;
        if (CCObject* o = meta->objectForKey("format")) {
            if (!CCPlistReader::numberValue(o, &f)) f = -1;
        }
        format = static_cast<int>(f);
    }
    if (format < 0 || format > 3) {
        log("CCSpriteFrameCache: atlas \"%s\" has unsupported format %d", what.c_str(), format);
        return 0;
    }
    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());
    unsigned int added = 0;
    for (const CCDictionary::Entry& e : *frames) {
        const std::string& name = e.strKey;
        CCDictionary* fd = dynamic_cast<CCDictionary*>(e.object);
        if (!fd) {
            log("CCSpriteFrameCache: \"%s\": frame \"%s\" refused: not a dictionary", what.c_str(), name.c_str());
            continue;
        }
        FrameReader r(what, name, fd);
        CCRect rect;
        CCPoint offset;
        CCSize original;
        bool rotated = false;
        std::vector<std::string> aliases;
        bool ok = true;
        if (format == 0) {
            float x, y, w, h, ox, oy, ow, oh;
            ok = r.number("x", &x, true) && r.number("y", &y, true) && r.number("width", &w, true) &&
                 r.number("height", &h, true) && r.number("offsetX", &ox, false) && r.number("offsetY", &oy, false);
            // The original size defaults to w and h, so it is read after them. A negative value
            // loses its sign below: -32 becomes 32.
            ok = ok && r.number("originalWidth", &ow, false, w) && r.number("originalHeight", &oh, false, h);
            if (ok) {
                rect = CCRect(x, y, w, h);
                offset = CCPoint(ox, oy);
                original = CCSize(ow < 0 ? -ow : ow, oh < 0 ? -oh : oh);
            }
        } else if (format == 1 || format == 2) {
            float fr[4], off[2], src[2];
            const float zero[2] = {0, 0};
            ok = r.numbers("frame", 4, fr, true, nullptr) && r.numbers("offset", 2, off, false, zero);
            if (ok) {
                const float size[2] = {fr[2], fr[3]};
                // Read after "frame" because an absent source size falls back to the frame's own
                // width and height.
                ok = r.numbers("sourceSize", 2, src, false, size);
            }
            // Format 1 never consults this key, so its frames stay unrotated.
            if (ok && format == 2) ok = r.flag("rotated", &rotated);
            if (ok) {
                rect = CCRect(fr[0], fr[1], fr[2], fr[3]);
                offset = CCPoint(off[0], off[1]);
                original = CCSize(src[0], src[1]);
            }
        } else {
            float tr[4], size[2], off[2], src[2];
            const float zero[2] = {0, 0};
            ok = r.numbers("textureRect", 4, tr, true, nullptr);
            if (ok) {
                const float trSize[2] = {tr[2], tr[3]};
                // The order matters: spriteSize defaults to the size in textureRect, and
                // spriteSourceSize defaults to the resulting spriteSize. With only textureRect
                // "{{2,3},{40,20}}" present, the frame and its original size are both 40 x 20.
                ok = r.numbers("spriteSize", 2, size, false, trSize) &&
                     r.numbers("spriteOffset", 2, off, false, zero) &&
                     r.numbers("spriteSourceSize", 2, src, false, size) && r.flag("textureRotated", &rotated);
            }
            if (ok) {
                // Only the origin comes from textureRect; the width and height are those of
                // spriteSize.
                rect = CCRect(tr[0], tr[1], size[0], size[1]);
                offset = CCPoint(off[0], off[1]);
                original = CCSize(src[0], src[1]);
                // Alias entries that are empty or not text are passed over without refusing the
                // frame.
                if (CCArray* a = dynamic_cast<CCArray*>(fd->objectForKey("aliases"))) {
                    for (unsigned i = 0; i < a->count(); ++i) {
                        std::string alias;
                        if (CCPlistReader::stringValue(a->objectAtIndex(i), &alias) && !alias.empty())
                            aliases.push_back(alias);
                    }
                }
            }
        }
        // The reader has logged the reason already; the remaining frames are still processed.
        if (!ok) continue;
        // A rotated frame covers height × width texture pixels.
        float coverW = rotated ? rect.size.height : rect.size.width;
        float coverH = rotated ? rect.size.width : rect.size.height;
        // The swapped extents matter here: a rotated 30 x 50 frame at x = 60 covers 50 pixels
        // across and ends at 110, so a texture 100 wide refuses it, though unrotated it would end
        // at 90.
        if (rect.size.width <= 0 || rect.size.height <= 0 || rect.origin.x < 0 || rect.origin.y < 0 ||
            rect.origin.x + coverW > texW || rect.origin.y + coverH > texH) {
            log("CCSpriteFrameCache: \"%s\": frame \"%s\" refused: {{%g,%g},{%g,%g}}%s is outside its %g x %g "
                "texture",
                what.c_str(), name.c_str(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height,
                rotated ? " (rotated)" : "", texW, texH);
            continue;
        }
        CCSpriteFrame* frame = new CCSpriteFrame();
        frame->initWithTexture(texture, rect, rotated, offset, original);
        m_frames->setObject(frame, name);
        if (names) names->push_back(name);
        // Aliases share the one frame object. They join the name list so that removing the file
        // removes them too, but the returned total counts the frame once.
        for (const std::string& alias : aliases) {
            m_frames->setObject(frame, alias);
            if (names) names->push_back(alias);
        }
        // Drops the creating reference, leaving the frame to its dictionary entries;
        // removeUnusedSpriteFrames relies on this when it looks for a count of 1.
        frame->release();
        ++added;
    }
    return added;
}

void CCSpriteFrameCache::addSpriteFrame(CCSpriteFrame* frame, const std::string& name) {
    if (!frame || name.empty()) {
        log("CCSpriteFrameCache: addSpriteFrame without frame or name");
        return;
    }
    m_frames->setObject(frame, name);
}

bool CCSpriteFrameCache::isSpriteFramesFileLoaded(const std::string& plist) const {
    return m_loadedFiles.count(fullPath(plist)) != 0;
}

CCSpriteFrame* CCSpriteFrameCache::findSpriteFrame(const std::string& name) const {
    // The unchecked cast holds because both places that store into m_frames pass a CCSpriteFrame;
    // keep it so when adding another.
    return static_cast<CCSpriteFrame*>(m_frames->objectForKey(name));
}

CCSpriteFrame* CCSpriteFrameCache::spriteFrameByName(const std::string& name) const {
    CCSpriteFrame* f = findSpriteFrame(name);
    if (!f) log("CCSpriteFrameCache: frame \"%s\" not found", name.c_str());
    return f;
}

unsigned int CCSpriteFrameCache::count() const { return m_frames->count(); }

void CCSpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = m_loadedFiles.find(fullPath(plist));
    if (it == m_loadedFiles.end()) return;
    std::vector<std::string> names;
    // The names are moved out first because erasing the entry destroys its vector.
    names.swap(it->second);
    m_loadedFiles.erase(it);
    for (const std::string& n : names) m_frames->removeObjectForKey(n);
}

void CCSpriteFrameCache::removeSpriteFrameByName(const std::string& name) { m_frames->removeObjectForKey(name); }

void CCSpriteFrameCache::removeUnusedSpriteFrames() {
    std::vector<std::string> unused;
    // A count of 1 means that only the cache holds the frame. Names are gathered first so that the
    // dictionary is not changed while it is iterated.
    for (const CCDictionary::Entry& e : *m_frames)
        if (e.object->retainCount() == 1) unused.push_back(e.strKey);
    for (const std::string& n : unused) m_frames->removeObjectForKey(n);
    // Descriptions whose frames are all gone are forgotten.
    for (auto it = m_loadedFiles.begin(); it != m_loadedFiles.end();) {
        bool any = false;
        for (const std::string& n : it->second) any = any || m_frames->objectForKey(n);
        // A record stays while at least one of its names is still stored. Once it is erased,
        // addFromFile will read that file again.
        it = any ? std::next(it) : m_loadedFiles.erase(it);
    }
}

// Both are cleared together: a record left behind would make addFromFile skip a file whose frames
// are gone.
void CCSpriteFrameCache::removeSpriteFrames() {
    m_frames->removeAllObjects();
    m_loadedFiles.clear();
}

}  // namespace engine
