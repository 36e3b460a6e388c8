/*
 * Turns a layout file into a widget tree. widgetFromJsonFile resolves the path, reads and parses
 * the text, picks a properties reader by the document's version and lets it build the root widget.
 * The steps before building report failure through a reason string, which is logged once at the
 * top before null is returned. The shared reader also keeps a table of design sizes by file name
 * and the directory of the last resolved layout.
 */
#include "engine/guireader/GUIReader.h"

#include <memory>

#include <rapidjson/document.h>

#include "engine/base/CCLog.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/LayoutFileText.h"
#include "engine/guireader/WidgetPropertiesReader0300.h"
#include "engine/platform/CCFileUtils.h"

namespace engine {

namespace {
GUIReader* g_sharedGuiReader = nullptr;
}  // namespace

GUIReader* GUIReader::shareReader() {
    if (!g_sharedGuiReader) g_sharedGuiReader = new GUIReader();
    return g_sharedGuiReader;
}

void GUIReader::purgeGUIReader() {
    // Drops only the shared reference. The next shareReader call makes a new reader with an empty
    // design size table.
    if (g_sharedGuiReader) g_sharedGuiReader->release();
    g_sharedGuiReader = nullptr;
}

GUIReader::GUIReader() = default;
GUIReader::~GUIReader() = default;

int GUIReader::getVersionInteger(const char* str) const { return layoutVersionFromText(str); }

void GUIReader::storeFileDesignSize(const char* fileName, const CCSize& size) {
    if (!fileName) return;
    // Keyed by the name exactly as given, not by the resolved path, so lookups must use the same
    // spelling.
    m_fileDesignSizes[fileName] = size;
}

CCSize GUIReader::getFileDesignSize(const char* fileName) const {
    if (!fileName) return CCSize();
    auto it = m_fileDesignSizes.find(fileName);
    return it == m_fileDesignSizes.end() ? CCSize() : it->second;
}

std::string GUIReader::resolveLayoutPath(const std::string& nameToRead) {
    std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(nameToRead);
    size_t slash = fullPath.find_last_of('/');
    // Keeps the trailing slash, so "ui/menu/a.json" gives "ui/menu/"; a path without a slash gives
    // an empty directory.
    m_strFilePath = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);
    return fullPath;
}

bool GUIReader::readLayoutText(const std::string& fullPath, const char* key, std::string* text,
                               std::string* reason) {
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    std::string& data = *text;
    data.clear();
    if (!fu->isFileExist(fullPath) || !fu->readFile(fullPath, &data)) {
        *reason = "cannot read the file";
        return false;
    }
    if (data.size() > kLayoutMaxFileBytes) {
        *reason = "file larger than " + std::to_string(kLayoutMaxFileBytes) + " bytes";
        return false;
    }
    // A null key means the file is plain text and is used as read.
    if (key) {
        std::string plain;
        if (!decryptLayoutData(data, key, &plain, reason)) {
            data.clear();
            return false;
        }
        data.swap(plain);
    }
    return true;
}

bool GUIReader::parseLayoutText(const std::string& fullPath, const char* key, std::string* text,
                                rapidjson::Document* doc, std::string* reason) {
    bool exact = true;
    if (parseLayoutJsonInPlace(text, doc, reason, &exact)) return true;
    // A failure marked exact is final. Otherwise the file is read again, because the in-place
    // attempt was given the buffer itself to work on, and the ordinary parser then decides the
    // result and the reason.
    if (exact) return false;
    std::string again;
    if (!readLayoutText(fullPath, key, &again, reason)) return false;
    // The fresh bytes move into the caller's string, which outlives this call, before they are
    // parsed.
    text->swap(again);
    return parseLayoutJson(text->data(), text->size(), doc, reason);
}

WidgetPropertiesReader* GUIReader::createPropertiesReader(int version) {
    // Version 250 itself already goes to the 0300 reader; 249 and below get the other. The caller
    // owns the result.
    if (version >= 250) return new WidgetPropertiesReader0300();
    return new WidgetPropertiesReader0250();
}

void GUIReader::logLayoutFailure(const std::string& fileName, const std::string& reason) const {
    log("GUIReader: layout [%s] not read: %s", fileName.c_str(), reason.c_str());
}

Widget* GUIReader::widgetFromJsonFile(const char* fileName) {
    if (!fileName) return nullptr;
    std::string fullPath = resolveLayoutPath(fileName);
    std::string text, reason;
    if (!readLayoutText(fullPath, nullptr, &text, &reason)) {
        logLayoutFailure(fileName, reason);
        return nullptr;
    }
    // Declaration order matters: the document allocates from the pool, so it must be destroyed
    // first, and text, declared earlier still, outlives both.
    rapidjson::MemoryPoolAllocator<> pool(layoutDocumentChunkBytes(text.size()));
    rapidjson::Document doc(&pool);
    if (!parseLayoutText(fullPath, nullptr, &text, &doc, &reason)) {
        logLayoutFailure(fileName, reason);
        return nullptr;
    }
    std::unique_ptr<WidgetPropertiesReader> reader(createPropertiesReader(layoutVersionOf(doc)));
    reader->setOwnerReader(this);
    Widget* root = reader->createWidget(doc, m_strFilePath.c_str(), fileName);
    if (!root) logLayoutFailure(fileName, "its widget tree builds no widget (" + reader->rootFailure() + ")");
    return root;
}

}  // namespace engine
