#pragma once
// The armature node: a skeleton of bones (CCBone.h) built from armature
// data that the data manager holds (CCArmatureDataManager.h), and the
// animation that plays its movements (CCArmatureAnimation.h).
//
// Life cycle: create(name) builds one bone per bone of the data, each with
// its displays made through the display factory (a display the factory
// cannot make leaves its slot empty, so indices stay those of the data) and
// its default display shown. The armature keeps the data it was built from
// alive, whatever the data manager removes later. While it runs in a tree
// and auto-update is on (the default) it advances its animation in its own
// per-frame update; with auto-update off only update(dt) called by its
// owner advances it, so an owner that drives it on its own schedule never
// advances it twice per frame.
//
// Drawing: visit() draws the current display of every visible bone whose
// parent bones are visible too, ordered by bone z (bones of equal z in data
// order), each inside its bone's world transform; then the armature's
// children that are not bones, by the usual node rules. The armature draws
// nothing itself. The cascade bounding box is the node one: the displays'
// content boxes through the bone tree.
//
// Touches: an armature takes targeted touches as every node does
// (setTouchEnabled, ccTouchBegan and friends, CCNode.h).
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/armature/CCArmatureData.h"
#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCArmatureAnimation;
class CCBone;

class CCArmature : public CCNodeRGBA, public CCBlendProtocol {
public:
    // Autoreleased, or null (logged) when no armature data has the name.
    // create() makes an empty armature (no bones, no movements).
    static CCArmature* create();
    static CCArmature* create(const char* name);
    // An armature used as a bone's display (the bone is not retained).
    static CCArmature* create(const char* name, CCBone* parentBone);
    ~CCArmature() override;

    bool init() override;
    virtual bool init(const char* name);
    virtual bool init(const char* name, CCBone* parentBone);
    // Builds the bones of the named data into an empty armature (one made by
    // init() or create()), keeping its animation and the animation's event
    // targets; on an armature not initialised yet it is init(name). False
    // (logged, nothing changes) when the armature already has data or no
    // data has the name.
    bool initWithArmatureName(const char* name);

    const std::string& getName() const { return m_name; }
    // Null for an empty armature.
    const CCArmatureData* getArmatureData() const { return m_data; }
    // Null for an unknown name.
    CCBone* getBone(const std::string& name) const;
    // In data order (parents before children).
    const std::vector<CCBone*>& getBones() const { return m_bones; }
    // The bones in the order visit() draws them.
    std::vector<CCBone*> getBonesInDrawOrder() const;
    CCArmatureAnimation* getAnimation() const { return m_animation; }
    CCBone* getParentBone() const { return m_parentBone; }

    // Advances the animation by dt.
    void update(float dt) override;
    void setAutoUpdate(bool enabled);
    bool isAutoUpdate() const { return m_autoUpdate; }

    // The armature's and every bone's (and so every display's).
    void setBlendFunc(const ccBlendFunc& blendFunc) override;
    // Uses the shader cache's program of that key; false (logged, nothing
    // changes) for an unknown key. New armatures use
    // "ShaderPositionTextureColor".
    bool setShaderProgramName(const char* key);
    // The key of the program in use ("" when it is not a cached one).
    std::string getShaderProgramName() const;

    void onEnter() override;
    void visit() override;

private:
    void buildBones();
    void sortDrawOrder() const;

    std::string m_name;
    std::shared_ptr<const CCArmatureFileData> m_file;  // keeps m_data alive
    const CCArmatureData* m_data = nullptr;
    std::vector<CCBone*> m_bones;     // retained, data order
    std::vector<int> m_boneParents;   // index of the parent bone, -1 for a root
    mutable std::vector<size_t> m_drawOrder;
    mutable std::vector<Transform2D> m_boneWorld;
    mutable std::vector<char> m_boneShown;
    CCArmatureAnimation* m_animation = nullptr;  // retained
    CCBone* m_parentBone = nullptr;
    bool m_autoUpdate = true;
};

}  // namespace engine
