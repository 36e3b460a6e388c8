// Fuzz target: scene files through the UI scene (the game's scene reader
// and the engine reader under it). The input is the scene file; beside it
// lie a small image, tiled map, particle file, layout and armature file it
// may name ("img.png", "map.tmx", "fx.plist", "ui.json", "arm.json").
// Invariants: no crash, hang or leak; a refused file leaves exactly one
// refusal line; a built scene's tree is bounded by the reader's object
// depth; the async switch is restored; everything is released when the pool
// drains.
#include <string>

#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/ActionManagerEx.h"
#include "core/ui/CCSGUIReaderEx.h"
#include "core/ui/CCSSceneReaderEx.h"
#include "core/ui/CCSUIScene.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/components/CCComponentFactory.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace engine;
using vorn_fuzz::check;

namespace {

int sceneFuzzDepth(CCNode* node) {
    int deepest = 0;
    for (CCNode* child : node->getChildren()) {
        int d = sceneFuzzDepth(child);
        if (d > deepest) deepest = d;
    }
    return deepest + 1;
}

int sceneFuzzRefusals(const std::string& name) {
    const std::string prefix = "CCSSceneReader: scene [" + name + "] not read: ";
    int n = 0;
    for (const LogLine& l : LogCapture::lines())
        if (l.text.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

void sceneFuzzWrite(const std::string& name, const std::string& content) {
    const std::string path = vorn_fuzz::scratchDir() + "/" + name;
    check(vorn_fuzz::writeFile(path, reinterpret_cast<const uint8_t*>(content.data()), content.size()),
          "writing " + name);
}

void sceneFuzzFixtures() {
    static const std::string png = vorn_test::rgbaPng(4, 4, 9);
    sceneFuzzWrite("img.png", png);
    sceneFuzzWrite("map.tmx", "<map width=\"3\" height=\"2\" tilewidth=\"8\" tileheight=\"8\"/>");
    sceneFuzzWrite("fx.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>maxParticles</key><integer>5"
                   "</integer><key>textureFileName</key><string>img.png</string></dict></plist>");
    sceneFuzzWrite("ui.json", "{\"version\": \"0.3.0.0\", \"widgetTree\": {\"classname\": \"Panel\", "
                              "\"options\": {\"name\": \"root\", \"width\": 10, \"height\": 10}}}");
    sceneFuzzWrite("arm.json", "{\"armature_data\": [{\"name\": \"hero\"}], \"armatures\": [{\"name\": \"hero\", "
                               "\"bones\": [{\"name\": \"body\", \"displays\": [{\"type\": \"image\", "
                               "\"name\": \"img.png\"}]}], \"movements\": [{\"name\": \"walk\", "
                               "\"frame_count\": 4}]}]}");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    sceneFuzzFixtures();
    const std::string name = vorn_fuzz::scratchDir() + "/scene.json";
    check(vorn_fuzz::writeFile(name, data, size), "writing the scene");
    LogCapture::clear();
    CCSUIScene* scene = CCSUIScene::create(name.c_str());
    if (scene) {
        check(scene->getRootNode() != nullptr, "a scene without its root");
        check(sceneFuzzDepth(scene->getRootNode()) <= CCSSceneReader::kMaxObjectDepth + 3,
              "a tree deeper than the object bound");
        check(sceneFuzzRefusals(name) == 0, "a built scene logged as refused");
        for (int kind = -1; kind <= SCENE_COMPONENT_MAX; ++kind) scene->getComponentNode(kind, "x");
    } else {
        check(sceneFuzzRefusals(name) == 1, "a refused scene without exactly one line");
    }
    check(!AsyncLoaderHelper::getInstance()->getAsyncMode(), "the async switch was not restored");
    PoolManager::drainBottom();
    CCSSceneReaderEx::purgeSceneReaderEx();
    ActionManagerEx::purgeActionManagerEx();
    CCSGUIReaderEx::purgeCCSGUIReaderEx();
    CCArmatureDataManager::purgeArmatureDataManager();
    AsyncLoaderHelper::purgeInstance();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    CCComponentFactory::destroyInstance();
    vorn_fuzz::clearScratch();
    PoolManager::drainBottom();
    return 0;
}
