/*
 * Turns a layout file, plain or encrypted, into a widget tree. The short widgetFromJsonFile
 * fetches key and suffix and calls the long one, which reads the text, parses it, picks a property
 * reader by version and lets that build the tree. The loader's async switch is shared state,
 * changed only around the build. Failures before the build return early, so they never touch the
 * switch.
 */
#include "core/ui/CCSGUIReaderEx.h"

#include <cstdio>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/CCSWidgetPropertiesReader0250Ex.h"
#include "core/ui/CCSWidgetPropertiesReader0300Ex.h"
#include "core/util/FuncHelperUtil.h"
#include "core/util/UserDefaultType.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/LayoutFileText.h"

namespace {
CCSGUIReaderEx* g_sharedGuiReaderEx = nullptr;

void printLayoutReadError(const std::string& name) {
    std::printf("read json file[%s] error!\n", name.c_str());
    std::fflush(stdout);
}
}  // namespace

CCSGUIReaderEx* CCSGUIReaderEx::shareReaderEx() {
    if (!g_sharedGuiReaderEx) g_sharedGuiReaderEx = new CCSGUIReaderEx();
    return g_sharedGuiReaderEx;
}

void CCSGUIReaderEx::purgeCCSGUIReaderEx() {
    // Drops this holder's reference; pointers obtained earlier from shareReaderEx must not be used
    // afterwards.
    if (g_sharedGuiReaderEx) g_sharedGuiReaderEx->release();
    g_sharedGuiReaderEx = nullptr;
}

engine::WidgetPropertiesReader* CCSGUIReaderEx::createPropertiesReader(int version) {
    // Version 250 itself already gets the newer reader, 249 the older one. The caller owns the
    // returned object.
    if (version >= 250) return new CCSWidgetPropertiesReader0300Ex();
    return new CCSWidgetPropertiesReader0250Ex();
}

engine::Widget* CCSGUIReaderEx::widgetFromJsonFile(const char* file, bool async) {
    std::string key = FuncHelperUtil::getEncryptConfig(Default_Json_Encrypt_Key);
    std::string suffix = FuncHelperUtil::getEncryptConfig(Default_Json_Encrypt_Postfix);
    return widgetFromJsonFile(file, key.c_str(), suffix.c_str(), async);
}

engine::Widget* CCSGUIReaderEx::widgetFromJsonFile(const char* file, const char* key, const char* suffix,
                                                   bool async) {
    if (!file) return nullptr;
    // Both parts are needed: a key without a suffix reads the file as plain text under its own
    // name.
    bool encrypted = key && suffix && *key && *suffix && key[0] != ' ' && suffix[0] != ' ';
    // With the suffix "x", "ui/a.json" is read as "ui/a.json.x".
    std::string nameRead = encrypted ? std::string(file) + "." + suffix : std::string(file);
    std::string fullPath = resolveLayoutPath(nameRead);

    std::string text, reason;
    if (!readLayoutText(fullPath, encrypted ? key : nullptr, &text, &reason)) {
        printLayoutReadError(nameRead);
        logLayoutFailure(nameRead, reason);
        return nullptr;
    }
    if (!encrypted && text.empty()) reason = "empty file";
    // Sized from the text and declared before the document, which allocates from it, so it is also
    // destroyed after it.
    rapidjson::MemoryPoolAllocator<> pool(engine::layoutDocumentChunkBytes(text.size()));
    rapidjson::Document doc(&pool);
    if (!parseLayoutText(fullPath, encrypted ? key : nullptr, &text, &doc, &reason)) {
        logLayoutFailure(nameRead, reason);
        return nullptr;
    }
    int version = engine::layoutVersionOf(doc);

    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    // Saved instead of assumed off, so a layout built in the middle of another load gives the
    // outer one its mode back.
    bool savedAsync = loader->getAsyncMode();
    loader->setAsyncMode(async);
    std::unique_ptr<engine::WidgetPropertiesReader> reader(createPropertiesReader(version));
    // Must be set before createWidget, so the build can reach this reader.
    reader->setOwnerReader(this);
    // Gets the file argument without the suffix, so the tree is known by the same name whether or
    // not it was encrypted.
    engine::Widget* root = reader->createWidget(doc, m_strFilePath.c_str(), file);
    // The loader may have been purged by a script during the build.
    if (AsyncLoaderHelper::hasInstance()) AsyncLoaderHelper::getInstance()->setAsyncMode(savedAsync);
    // The property reader is still alive here, so it can name the cause; the switch has been
    // restored by now on failure too.
    if (!root) logLayoutFailure(nameRead, "its widget tree builds no widget (" + reader->rootFailure() + ")");
    return root;
}
