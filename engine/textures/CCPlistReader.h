#pragma once
// Reader of XML property lists (the format of atlas and particle
// descriptions) into engine objects:
//   <dict>  → CCDictionary (text keys, in file order)
//   <array> → CCArray
//   <string>, <date>, <data> → CCString (the element's text as it stands)
//   <integer> → CCInteger, <real> → CCDouble, <true/>, <false/> → CCBool
// Each call parses with its own TinyXML-2 document and shares no state, so
// it is re-entrant and may run on any thread (the objects it makes belong
// to the calling thread; none is autoreleased).
//
// Bad input (unreadable file, malformed XML, no <plist> root, a root that
// is not the asked kind, a <dict> whose keys and values do not pair up, an
// unknown element, nesting deeper than kMaxDepth) gives null and one log
// line naming the file.
#include <string>

namespace engine {

class CCDictionary;
class CCObject;

class CCPlistReader {
public:
    static const int kMaxDepth = 64;

    // A new dictionary (the caller owns its one reference), or null.
    static CCDictionary* readDictionaryFile(const std::string& path);
    // The same from text; `what` names the source in log lines.
    static CCDictionary* readDictionaryString(const std::string& xml, const std::string& what);
    // The root value of any kind (new, owned by the caller), or null.
    static CCObject* readRootString(const std::string& xml, const std::string& what);

    // Values read leniently: a number from CCInteger, CCDouble, CCBool or a
    // numeric CCString; a flag from CCBool, a number, or "true"/"false"
    // text. False when the object is null or not convertible.
    static bool numberValue(const CCObject* object, double* out);
    static bool boolValue(const CCObject* object, bool* out);
    // The text of a CCString; false for anything else.
    static bool stringValue(const CCObject* object, std::string* out);
};

}  // namespace engine
