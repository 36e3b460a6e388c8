/*
 * Builds node trees from scene files and tells a delegate about the components of known kinds
 * added on the way. The delegate and file name are passed through members of the one shared
 * reader: createNodeWithSceneFile sets them, createObject builds the tree, and didAddComponent
 * reads the delegate back. Those members and the loader's async switch are put back after the
 * build, so a load started from inside another one leaves the outer load's settings intact.
 */
#include "core/ui/CCSSceneReaderEx.h"

#include <rapidjson/document.h>

#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/CCComRenderEx.h"
#include "engine/components/CCComponentFactory.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/scene/CCNode.h"

using namespace engine;

namespace {
CCSSceneReaderEx* g_sceneReaderEx = nullptr;

// The factory may have been reset since the reader was made.
void sceneReaderExEnsureFactory() {
    // This one entry is probed as a sign for the whole registration; when it leads elsewhere, the
    // registration is made again.
    if (CCComponentFactory::getInstance()->resolve("CCSprite") != "CCComRenderEx") CCComRenderEx::registerWithFactory();
}
}  // namespace

CCSSceneReaderEx::CCSSceneReaderEx() { CCComRenderEx::registerWithFactory(); }

CCSSceneReaderEx* CCSSceneReaderEx::sharedSceneReaderEx() {
    if (!g_sceneReaderEx) g_sceneReaderEx = new CCSSceneReaderEx();
    return g_sceneReaderEx;
}

void CCSSceneReaderEx::purgeSceneReaderEx() {
    // Deleting null does nothing, so purging before first use or twice is harmless here. The next
    // sharedSceneReaderEx() call makes a new reader, and pointers from before the purge are dead.
    delete g_sceneReaderEx;
    g_sceneReaderEx = nullptr;
    DictionaryHelper::purgeDictionaryHelper();
}

int CCSSceneReaderEx::parseComponentType(const rapidjson::Value& element, std::string* name) {
    if (!element.IsObject()) return -1;
    auto nameIt = element.FindMember("name");
    // The name is written before the class is looked at, so *name can be filled even when the
    // result is -1. Without a text name it keeps its old value.
    if (name && nameIt != element.MemberEnd() && nameIt->value.IsString())
        name->assign(nameIt->value.GetString(), nameIt->value.GetStringLength());
    auto classIt = element.FindMember("classname");
    if (classIt == element.MemberEnd() || !classIt->value.IsString()) return -1;
    const std::string className(classIt->value.GetString(), classIt->value.GetStringLength());
    static const struct {
        const char* className;
        int kind;
    } kinds[] = {{"CCSprite", SCENE_COMPONENT_CCSPRITE},
                 {"CCTMXTiledMap", SCENE_COMPONENT_TILEDMAP},
                 {"CCParticleSystemQuad", SCENE_COMPONENT_PARTICLE},
                 {"CCArmature", SCENE_COMPONENT_CCARMATURE},
                 {"CCComAudio", SCENE_COMPONENT_AUDIO},
                 {"CCBackgroundAudio", SCENE_COMPONENT_BACKAUDIO},
                 {"GUIComponent", SCENE_COMPONENT_GUI}};
    for (const auto& k : kinds)
        if (className == k.className) return k.kind;
    return -1;
}

CCNode* CCSSceneReaderEx::createNodeWithSceneFile(const char* fileName, CCSSceneReaderDelegate* delegate,
                                                   bool async) {
    rapidjson::Document doc;
    std::string reason;
    if (!readSceneFile(fileName, &doc, &reason)) {
        logSceneFailure(fileName, reason);
        return nullptr;
    }
    sceneReaderExEnsureFactory();
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    const bool wasAsync = loader->getAsyncMode();
    CCSSceneReaderDelegate* previousDelegate = m_delegate;
    std::string previousFile = m_currentFile;
    m_delegate = delegate;
    m_currentFile = fileName;
    loader->setAsyncMode(async);
    CCNode* node = createObject(doc, nullptr, 0);
    loader->setAsyncMode(wasAsync);
    m_delegate = previousDelegate;
    m_currentFile = previousFile;
    if (!node) logSceneFailure(fileName, "the top entry is no \"CCNode\"");
    return node;
}

void CCSSceneReaderEx::didAddComponent(CCComponent* component, const rapidjson::Value& element, CCNode*) {
    if (!m_delegate) return;
    std::string name;
    int kind = parseComponentType(element, &name);
    // The text belongs to a local string, so the delegate must copy a name it wants to keep. An
    // empty or missing name arrives as null.
    if (kind != -1) m_delegate->onAddComponent(kind, name.empty() ? nullptr : name.c_str(), component);
}
