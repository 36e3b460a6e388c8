/*
 * Loads XML text into a document and accepts it only with a single root element. load reads the
 * file and leaves the checks to parse, so both give null on failure.
 */
#include "core/update/UpdateXml.h"

#include <tinyxml2.h>

#include "engine/platform/CCFileUtils.h"

tinyxml2::XMLDocument* UpdateXml::load(const std::string& fullPath) {
    std::string text;
    if (fullPath.empty() || !engine::CCFileUtils::sharedFileUtils()->readFile(fullPath, &text)) return nullptr;
    return parse(text);
}

tinyxml2::XMLDocument* UpdateXml::parse(const std::string& text) {
    tinyxml2::XMLDocument* doc = new tinyxml2::XMLDocument();
    bool ok = doc->Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS && doc->FirstChildElement();
    // One root element, and beside it only the declaration, comments and
    // the like: no text, no second root.
    int elements = 0;
    for (const tinyxml2::XMLNode* n = doc->FirstChild(); ok && n; n = n->NextSibling()) {
        // The second element makes the counter 2 and clears ok, which also ends the loop;
        // declarations and comments match neither branch and pass.
        if (n->ToElement()) ok = ++elements == 1;
        else if (n->ToText()) ok = false;
    }
    if (!ok) {
        delete doc;
        return nullptr;
    }
    return doc;
}

std::string UpdateXml::attribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : "";
}
