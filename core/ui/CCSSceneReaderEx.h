#pragma once
// The game's scene reader: the engine scene reader that reports each
// component it adds, by kind and name, to a delegate (the UI scene).
//
// createNodeWithSceneFile(file, delegate, async): the engine reader's file
// reading (null, with its one log line, when that fails), then its object
// build with the asynchronous loader's async switch set to `async` (restored
// after). For each component added the delegate hears
// onAddComponent(kind, name, component) when the element's kind
// (parseComponentType) is not -1.
//
// parseComponentType(element, name): by "classname": "CCSprite" 0,
// "CCTMXTiledMap" 1, "CCParticleSystemQuad" 2, "CCArmature" 3, "CCComAudio"
// 4, "CCBackgroundAudio" 6, "GUIComponent" 7, anything else (or none) -1;
// a text "name" is written to *name.
//
// One shared reader (sharedSceneReaderEx), created on first use (which
// registers CCComRenderEx with the component factory); purgeSceneReaderEx
// destroys it and purges the shared JSON accessor. Main thread only.
#include <string>

#include <rapidjson/fwd.h>

#include "core/script/ScriptConstants.h"
#include "engine/scene_reader/CCSSceneReader.h"

namespace engine {
class CCComponent;
class CCNode;
}  // namespace engine

typedef int SCENE_COMPONENT_TYPE;

class CCSSceneReaderDelegate {
public:
    virtual ~CCSSceneReaderDelegate() = default;
    virtual void onAddComponent(SCENE_COMPONENT_TYPE kind, const char* name, engine::CCComponent* component) = 0;
};

class CCSSceneReaderEx : public engine::CCSSceneReader {
public:
    static CCSSceneReaderEx* sharedSceneReaderEx();
    static void purgeSceneReaderEx();

    using engine::CCSSceneReader::createNodeWithSceneFile;
    engine::CCNode* createNodeWithSceneFile(const char* fileName, CCSSceneReaderDelegate* delegate, bool async);

    static int parseComponentType(const rapidjson::Value& element, std::string* name);

protected:
    CCSSceneReaderEx();
    void didAddComponent(engine::CCComponent* component, const rapidjson::Value& element,
                         engine::CCNode* node) override;

private:
    CCSSceneReaderDelegate* m_delegate = nullptr;
};
