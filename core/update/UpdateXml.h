#pragma once
// Reading the update subsystem's XML files (version files, local lists, the
// client version file) with TinyXML-2.
//
// Every file here may come from outside (a downloaded list, a file torn by
// an older build): a document without a root element, with more than one,
// or with text beside its root counts as unreadable (TinyXML-2 takes text
// after the root without an error, but a list saved back from such a
// document could not be read again), and an absent attribute reads as "".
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
    // The same from text.
    static tinyxml2::XMLDocument* parse(const std::string& text);
    // The attribute's text, "" when the element or the attribute is absent.
    static std::string attribute(const tinyxml2::XMLElement* element, const char* name);

private:
    UpdateXml() = delete;
};
