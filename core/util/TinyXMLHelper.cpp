/*
 * Resolves a path, reads the whole file into memory, parses it and converts the result into the
 * script-facing tree. Each stage that fails ends the call with null.
 */
#include "core/util/TinyXMLHelper.h"

#include <tinyxml2.h>

#include <string>

#include "core/util/TinyDocument.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"

TinyDocument* TinyXMLHelper::readXmlDocument(const char* path) {
    if (!path || !*path) return nullptr;
    engine::CCFileUtils* files = engine::CCFileUtils::sharedFileUtils();
    std::string full = files->fullPathForFilename(path);
    std::string text;
    if (!files->readFile(full, &text) || text.empty()) return nullptr;  // readFile logs what it could not read
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        // A document nested deeper than the parser's limit ends up here too.
        engine::log("TinyXMLHelper: cannot parse %s: %s", full.c_str(), document.ErrorName());
        return nullptr;
    }
    // The parsed document is a local that dies on return; the result can outlive it because names
    // and attribute values are copied into strings.
    TinyDocument* result = TinyDocument::createWithTinyXml(&document);
    if (!result) engine::log("TinyXMLHelper: %s has no root element", full.c_str());
    return result;
}
