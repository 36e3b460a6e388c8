#pragma once
// Reading the update subsystem's XML files (version files, local lists, the
// client version file) with TinyXML-2.
//
// Every file here may come from outside (a downloaded list, a file torn by
// an older build): a document without a root element counts as unreadable,
// and an absent attribute reads as "".
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

class UpdateXml {
public:
    // Reads and parses a file by full path. A new document (the caller
    // deletes it) whose first element exists, or null when the file cannot
    // be read, does not parse or has no element.
    static tinyxml2::XMLDocument* load(const std::string& fullPath);
    // The attribute's text, "" when the element or the attribute is absent.
    static std::string attribute(const tinyxml2::XMLElement* element, const char* name);

private:
    UpdateXml() = delete;
};
