/*
 * Parses property-list text with TinyXML-2 and turns its element tree into engine objects by
 * recursive descent. The file entry point loads the text and hands it to the dictionary one, which
 * asks for a root of any kind and then checks its type. A short-lived Reader carries the first
 * error of a parse, and readRootString logs it once the recursion has unwound. The value
 * converters at the end work on finished objects.
 */
#include "engine/textures/CCPlistReader.h"

#include <tinyxml2.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/base/CCArray.h"
#include "engine/base/CCBool.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCDouble.h"
#include "engine/base/CCInteger.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCString.h"
#include "engine/platform/CCFileUtils.h"

namespace engine {

namespace {

// The recursion of one parse: value and dict call each other, and each returns either a new object
// whose single reference passes to the caller, or null with error filled in.
struct Reader {
    const std::string& what;
    std::string error;

    // Returns null so that a caller can report and give up in one statement; the first message is
    // kept.
    CCObject* fail(const char* why, const tinyxml2::XMLElement* e) {
        if (error.empty()) {
            error = why;
            if (e) error += std::string(" <") + e->Name() + "> at line " + std::to_string(e->GetLineNum());
        }
        return nullptr;
    }

    CCObject* value(const tinyxml2::XMLElement* e, int depth) {
        // The root value has depth 0 and each container adds 1, so depth 64 is still read and 65
        // is refused, which bounds the recursion.
        if (depth > CCPlistReader::kMaxDepth) return fail("nested too deep", e);
        const char* name = e->Name();
        // Null for an element without text: an empty string element becomes "", while an empty
        // integer or real is refused.
        const char* text = e->GetText();
        if (!std::strcmp(name, "dict")) return dict(e, depth);
        if (!std::strcmp(name, "array")) {
            CCArray* a = new CCArray();
            for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
                CCObject* v = value(c, depth + 1);
                if (!v) {
                    a->release();
                    return nullptr;
                }
                a->addObject(v);
                // The array holds its own reference by now, so the one that came from value is
                // dropped.
                v->release();
            }
            return a;
        }
        if (!std::strcmp(name, "string") || !std::strcmp(name, "date") || !std::strcmp(name, "data"))
            return new CCString(text ? text : "");
        if (!std::strcmp(name, "integer")) {
            char* end = nullptr;
            long long v = text ? std::strtoll(text, &end, 10) : 0;
            // strtoll clamps on overflow, so the range test catches huge values too: 2147483647 is
            // accepted, 2147483648 refused. When end equals text, no digits were found.
            if (!text || end == text || v > INT32_MAX || v < INT32_MIN) return fail("bad integer", e);
            return new CCInteger(static_cast<int>(v));
        }
        if (!std::strcmp(name, "real")) {
            char* end = nullptr;
            double v = text ? std::strtod(text, &end) : 0;
            if (!text || end == text) return fail("bad real", e);
            return new CCDouble(v);
        }
        if (!std::strcmp(name, "true")) return new CCBool(true);
        if (!std::strcmp(name, "false")) return new CCBool(false);
        return fail("unknown element", e);
    }

    CCObject* dict(const tinyxml2::XMLElement* e, int depth) {
        CCDictionary* d = new CCDictionary();
        // Children are taken in pairs, k the key and v its next sibling. Setting k to v at the end
        // makes the loop step land on the next key: with key, integer, key, string, k visits the
        // first and third.
        for (const tinyxml2::XMLElement* k = e->FirstChildElement(); k; k = k->NextSiblingElement()) {
            const tinyxml2::XMLElement* v = k->NextSiblingElement();
            if (std::strcmp(k->Name(), "key") != 0 || !v) {
                d->release();
                return fail("a dict entry without key and value", k);
            }
            CCObject* o = value(v, depth + 1);
            if (!o) {
                d->release();
                return nullptr;
            }
            d->setObject(o, std::string(k->GetText() ? k->GetText() : ""));
            o->release();
            k = v;
        }
        return d;
    }
};

}  // namespace

CCObject* CCPlistReader::readRootString(const std::string& xml, const std::string& what) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        log("CCPlistReader: \"%s\" is not a property list: %s", what.c_str(), doc.ErrorStr());
        return nullptr;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "plist") != 0 || !root->FirstChildElement()) {
        log("CCPlistReader: \"%s\" is not a property list: no plist root", what.c_str());
        return nullptr;
    }
    Reader r{what, std::string()};
    CCObject* o = r.value(root->FirstChildElement(), 0);
    if (!o) log("CCPlistReader: \"%s\" is not a property list: %s", what.c_str(), r.error.c_str());
    return o;
}

CCDictionary* CCPlistReader::readDictionaryString(const std::string& xml, const std::string& what) {
    CCObject* o = readRootString(xml, what);
    if (!o) return nullptr;
    // Both pointers name the same object, so on success its reference passes to the caller; on a
    // mismatch it is released and null is returned.
    CCDictionary* d = dynamic_cast<CCDictionary*>(o);
    if (!d) {
        log("CCPlistReader: \"%s\" has no dictionary at its root", what.c_str());
        o->release();
    }
    return d;
}

CCDictionary* CCPlistReader::readDictionaryFile(const std::string& path) {
    std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(path);
    std::string xml;
    if (!CCFileUtils::sharedFileUtils()->readFile(full, &xml)) {
        log("CCPlistReader: cannot read \"%s\"", full.c_str());
        return nullptr;
    }
    return readDictionaryString(xml, full);
}

// Casting a null object yields null each time, so null input falls through to false. The output is
// written only on success.
bool CCPlistReader::numberValue(const CCObject* o, double* out) {
    if (const CCInteger* i = dynamic_cast<const CCInteger*>(o)) { *out = i->getValue(); return true; }
    if (const CCDouble* d = dynamic_cast<const CCDouble*>(o)) { *out = d->getValue(); return true; }
    if (const CCBool* b = dynamic_cast<const CCBool*>(o)) { *out = b->getValue() ? 1 : 0; return true; }
    if (const CCString* s = dynamic_cast<const CCString*>(o)) {
        const char* t = s->getCString();
        char* end = nullptr;
        double v = std::strtod(t, &end);
        if (end == t) return false;
        *out = v;
        return true;
    }
    return false;
}

// The two words are tried first because the numeric path cannot read them; text such as "1" or "0"
// then goes through numberValue.
bool CCPlistReader::boolValue(const CCObject* o, bool* out) {
    if (const CCBool* b = dynamic_cast<const CCBool*>(o)) { *out = b->getValue(); return true; }
    if (const CCString* s = dynamic_cast<const CCString*>(o)) {
        if (s->str() == "true") { *out = true; return true; }
        if (s->str() == "false") { *out = false; return true; }
    }
    double v = 0;
    if (!numberValue(o, &v)) return false;
    *out = v != 0;
    return true;
}

bool CCPlistReader::stringValue(const CCObject* o, std::string* out) {
    const CCString* s = dynamic_cast<const CCString*>(o);
    if (!s) return false;
    *out = s->str();
    return true;
}

}  // namespace engine
