#pragma once
// The seam through which bones get their display nodes (skins).
//
// A bone asks the shared factory for a node for each display it shows (a
// sprite-frame name or an image file, CCArmatureData.h) and asks it to
// re-skin a node it already has. The factory shipped here makes a
// CCArmatureDisplayNode: a sprite that carries the kind and the name and
// shows the frame (from the sprite-frame cache) or the image (through the
// texture cache). A frame that is not in the cache yet leaves the sprite
// empty (content size 0) until it is re-skinned; an image that cannot be
// decoded leaves it empty too (the texture cache logs it). The factory
// refuses an empty name and an image file that does not exist (through the
// file utilities). Another factory can be set (setSharedFactory).
//
// Main thread only. The shared factory is not owned: the one set must live
// until it is replaced or reset.
#include <string>

#include "engine/armature/CCArmatureData.h"
#include "engine/scene/CCSprite.h"

namespace engine {

// The default factory's display: a sprite of the skin, with its kind and name.
class CCArmatureDisplayNode : public CCSprite {
public:
    // Autoreleased.
    static CCArmatureDisplayNode* create(const CCDisplayData& data);
    const CCDisplayData& getDisplayData() const { return m_data; }
    // Shows the skin (keeping the anchor point).
    void setDisplayData(const CCDisplayData& data);
    CCDisplayData::Kind getKind() const { return m_data.kind; }
    const std::string& getName() const { return m_data.name; }

private:
    CCDisplayData m_data;
};

class CCArmatureDisplayFactory {
public:
    virtual ~CCArmatureDisplayFactory() = default;

    // An autoreleased display node, or null (logged) when the skin cannot be
    // made.
    virtual CCNode* createDisplay(const CCDisplayData& data);
    // Makes `node` (made by this factory) show `data` instead; false when it
    // cannot (the node is then unchanged).
    virtual bool reskinDisplay(CCNode* node, const CCDisplayData& data);

    static CCArmatureDisplayFactory* sharedFactory();
    // Null restores the default factory.
    static void setSharedFactory(CCArmatureDisplayFactory* factory);

    // Shorthands through the shared factory.
    static CCNode* displayForSpriteFrame(const std::string& frameName);
    static CCNode* displayForImage(const std::string& imageFile);
};

}  // namespace engine
