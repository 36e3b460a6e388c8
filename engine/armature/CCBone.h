#pragma once
// One bone of an armature: a node whose position, scale, rotation, colour
// and opacity the armature's animation sets from key frames, and which shows
// one of its displays (skins) at a time.
//
// Tree: a root bone is a child of its armature, any other bone a child of
// its parent bone, so transforms, colours and opacities (both cascade) and
// cascade bounding boxes follow the skeleton. The current display node is
// the one other child the bone has; the armature draws the displays itself,
// ordered by bone z (CCArmature.h).
//
// Displays: a list of display nodes made through CCArmatureDisplayFactory
// (or handed in ready made), each retained by the list. Index -1 shows
// nothing. Key frames change the display unless a change by index with
// force locked it; a change without force unlocks it again.
//
// Main thread only.
#include <string>
#include <vector>

#include "engine/armature/CCArmatureData.h"
#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCArmature;

class CCBone : public CCNodeRGBA, public CCBlendProtocol {
public:
    // Autoreleased; a bone without displays.
    static CCBone* create(const std::string& name);
    ~CCBone() override;

    const std::string& getName() const { return m_name; }
    // The armature this bone belongs to (not retained; null for a loose bone).
    CCArmature* getArmature() const { return m_armature; }
    // The bone this one hangs under (null for a root bone).
    CCBone* getParentBone() const { return m_parentBone; }

    // ---- displays
    int getDisplayCount() const { return static_cast<int>(m_displays.size()); }
    // The index shown (-1: none).
    int getDisplayIndex() const { return m_displayIndex; }
    // The node shown, or null.
    CCNode* getDisplayNode() const;
    // The node at an index, or null out of range.
    CCNode* getDisplayNodeAt(int index) const;
    const CCDisplayData* getDisplayDataAt(int index) const;
    // Makes a skin through the shared display factory and puts it at index:
    // an index inside the list replaces the display there (shown at once when
    // it is the current one); a negative index, the count or anything past it
    // appends. False (nothing changes) when the factory cannot make the skin.
    bool addDisplay(const CCDisplayData& data, int index);
    bool addSkinFromImage(const std::string& imageFile, int index);
    bool addSkinFromSpriteFrame(const std::string& frameName, int index);
    // A ready node (retained), placed as above; false for null or a node
    // that already has a parent.
    bool addDisplayNode(CCNode* node, int index);
    // Shows the display at index (-1: none). An index outside [-1, count-1]
    // is ignored (logged). With force the display stays until the next
    // change by index, whatever the key frames say; without force key frames
    // may change it again.
    void changeDisplayByIndex(int index, bool force);
    bool isDisplayLocked() const { return m_displayLocked; }
    // A key frame's display index (kCCDisplayIndexKeep: nothing).
    void changeDisplayFromKeyFrame(int index);

    // Applies to the bone and to every display that has a blend function.
    void setBlendFunc(const ccBlendFunc& blendFunc) override;

private:
    friend class CCArmature;
    CCBone() = default;
    void showDisplay(int index);
    void applyBlend(CCNode* node);

    struct Display {
        CCDisplayData data;
        CCNode* node;  // retained
    };
    std::string m_name;
    CCArmature* m_armature = nullptr;
    CCBone* m_parentBone = nullptr;
    std::vector<Display> m_displays;
    int m_displayIndex = -1;
    bool m_displayLocked = false;
    bool m_blendSet = false;
};

}  // namespace engine
