#pragma once
// Node loaders: each makes the node of one class name of a builder file and
// applies that kind's properties (see FORMAT.md). loader() gives a new
// autoreleased loader; createCCNode a new autoreleased node. A custom kind
// derives from the base loader of its engine kind and replaces createCCNode,
// so the base kind's properties are read as usual.
//
// Properties of the wrong type are skipped with a log line naming the file,
// the class and the property.
#include <string>

#include <rapidjson/document.h>

#include "engine/base/CCObject.h"

namespace engine {

class CCBReader;
class CCNode;

class CCNodeLoader : public CCObject {
public:
    static CCNodeLoader* loader();
    virtual CCNode* createCCNode(CCNode* parent, CCBReader* reader);
    // Applies the properties of this loader's kind ("properties" object of
    // the node entry); the base node properties are the reader's.
    virtual void parseProperties(CCNode* node, const rapidjson::Value& properties, CCBReader* reader);
};

#define VORN_NODE_LOADER(Loader, Base)          \
    class Loader : public Base {                \
    public:                                     \
        static Loader* loader();                \
        CCNode* createCCNode(CCNode* parent, CCBReader* reader) override; \
        void parseProperties(CCNode* node, const rapidjson::Value& properties, CCBReader* reader) override; \
    };

VORN_NODE_LOADER(CCLayerLoader, CCNodeLoader)
VORN_NODE_LOADER(CCLayerColorLoader, CCLayerLoader)
VORN_NODE_LOADER(CCLayerGradientLoader, CCLayerColorLoader)
VORN_NODE_LOADER(CCSpriteLoader, CCNodeLoader)
VORN_NODE_LOADER(CCScale9SpriteLoader, CCNodeLoader)
VORN_NODE_LOADER(CCLabelTTFLoader, CCNodeLoader)
VORN_NODE_LOADER(CCLabelBMFontLoader, CCNodeLoader)
VORN_NODE_LOADER(CCMenuLoader, CCLayerLoader)
VORN_NODE_LOADER(CCMenuItemLoader, CCNodeLoader)
VORN_NODE_LOADER(CCMenuItemImageLoader, CCMenuItemLoader)
VORN_NODE_LOADER(CCControlLoader, CCLayerLoader)
VORN_NODE_LOADER(CCControlButtonLoader, CCControlLoader)
VORN_NODE_LOADER(CCScrollViewLoader, CCLayerLoader)
VORN_NODE_LOADER(CCParticleSystemQuadLoader, CCNodeLoader)
VORN_NODE_LOADER(CCBFileLoader, CCNodeLoader)

#undef VORN_NODE_LOADER

}  // namespace engine
