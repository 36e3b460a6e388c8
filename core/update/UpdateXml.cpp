#include "core/update/UpdateXml.h"

#include <tinyxml2.h>

#include "engine/platform/CCFileUtils.h"

tinyxml2::XMLDocument* UpdateXml::load(const std::string& fullPath) {
    std::string text;
    if (fullPath.empty() || !engine::CCFileUtils::sharedFileUtils()->readFile(fullPath, &text)) return nullptr;
    tinyxml2::XMLDocument* doc = new tinyxml2::XMLDocument();
    if (doc->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc->FirstChildElement()) {
        delete doc;
        return nullptr;
    }
    return doc;
}

std::string UpdateXml::attribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : "";
}
