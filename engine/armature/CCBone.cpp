/*
 * Keeps a bone's list of display nodes and attaches the one at m_displayIndex as a child. Skins
 * become nodes through the shared factory and enter the list in addDisplayNode. Changes of index,
 * whether asked for by a caller or by a key frame, end in showDisplay, which swaps the child. The
 * list has its own reference on each node, so a display taken off the tree stays alive until it is
 * shown again.
 */
#include "engine/armature/CCBone.h"

#include "engine/armature/CCArmatureDisplayFactory.h"
#include "engine/base/CCLog.h"

namespace engine {

CCBone* CCBone::create(const std::string& name) {
    CCBone* bone = new CCBone();
    bone->m_name = name;
    bool ok = bone->init();
    if (ok) {
        // Key-frame colours and opacities reach the displays.
        bone->setCascadeColorEnabled(true);
        bone->setCascadeOpacityEnabled(true);
    }
    return autoreleasedIf(bone, ok);
}

CCBone::~CCBone() {
    for (Display& d : m_displays) safeRelease(d.node);
}

CCNode* CCBone::getDisplayNode() const { return getDisplayNodeAt(m_displayIndex); }

CCNode* CCBone::getDisplayNodeAt(int index) const {
    if (index < 0 || index >= getDisplayCount()) return nullptr;
    return m_displays[static_cast<size_t>(index)].node;
}

const CCDisplayData* CCBone::getDisplayDataAt(int index) const {
    if (index < 0 || index >= getDisplayCount()) return nullptr;
    return &m_displays[static_cast<size_t>(index)].data;
}

bool CCBone::addDisplay(const CCDisplayData& data, int index) {
    CCNode* node = CCArmatureDisplayFactory::sharedFactory()->createDisplay(data);
    if (!node) return false;
    // The slot the node will land in, worked out before the call because an append raises the
    // count. With 3 displays, index -1 or 7 gives 3, and index 1 stays 1.
    int at = index < 0 || index >= getDisplayCount() ? getDisplayCount() : index;
    if (!addDisplayNode(node, index)) return false;
    // Written last, since addDisplayNode puts empty data in the slot.
    m_displays[static_cast<size_t>(at)].data = data;
    return true;
}

bool CCBone::addSkinFromImage(const std::string& imageFile, int index) {
    CCDisplayData d;
    d.kind = CCDisplayData::Image;
    d.name = imageFile;
    return addDisplay(d, index);
}

bool CCBone::addSkinFromSpriteFrame(const std::string& frameName, int index) {
    CCDisplayData d;
    d.kind = CCDisplayData::SpriteFrame;
    d.name = frameName;
    return addDisplay(d, index);
}

bool CCBone::addDisplayNode(CCNode* node, int index) {
    if (!node || node->getParent()) {
        log("CCBone::addDisplayNode: bone '%s': the display is null or has a parent", m_name.c_str());
        return false;
    }
    node->retain();
    // A display added after setBlendFunc still gets the bone's blend function.
    applyBlend(node);
    if (index < 0 || index >= getDisplayCount()) {
        // The current index stays as it was, so an appended display is not seen until the index is
        // changed to it.
        m_displays.push_back(Display{CCDisplayData(), node});
        return true;
    }
    Display& slot = m_displays[static_cast<size_t>(index)];
    bool shown = index == m_displayIndex;
    // Done while the slot still points at the old node. The parent test skips a node that has been
    // moved elsewhere.
    if (shown && slot.node && slot.node->getParent() == this) removeChild(slot.node, false);
    CCNode* old = slot.node;
    slot.node = node;
    slot.data = CCDisplayData();
    // The new node was retained before this, so putting a hidden node back into its own slot does
    // not destroy it.
    if (old) old->release();
    if (shown) addChild(node, 0);
    return true;
}

void CCBone::showDisplay(int index) {
    if (index == m_displayIndex) return;
    if (CCNode* current = getDisplayNode())
        if (current->getParent() == this) removeChild(current, false);
    // getDisplayNode reads this index, so the old node is detached before the change and the new
    // one looked up after it.
    m_displayIndex = index;
    if (CCNode* next = getDisplayNode()) addChild(next, 0);
}

void CCBone::changeDisplayByIndex(int index, bool force) {
    if (index < -1 || index >= getDisplayCount()) {
        log("CCBone::changeDisplayByIndex: bone '%s' has no display %d (it has %d)", m_name.c_str(), index,
            getDisplayCount());
        return;
    }
    // Set even when the index is already shown, so a repeated call can lock or unlock the display.
    // A refused index leaves the lock alone.
    m_displayLocked = force;
    showDisplay(index);
}

void CCBone::changeDisplayFromKeyFrame(int index) {
    if (index == kCCDisplayIndexKeep || m_displayLocked) return;
    if (index < -1 || index >= getDisplayCount()) return;  // the data was checked; skins may have changed
    showDisplay(index);
}

void CCBone::applyBlend(CCNode* node) {
    // Until setBlendFunc is called, displays keep the blend function they came with.
    if (!m_blendSet) return;
    if (CCBlendProtocol* b = dynamic_cast<CCBlendProtocol*>(node)) b->setBlendFunc(m_blendFunc);
}

void CCBone::setBlendFunc(const ccBlendFunc& blendFunc) {
    CCBlendProtocol::setBlendFunc(blendFunc);
    // Must be set before the loop, because applyBlend does nothing while it is false.
    m_blendSet = true;
    for (Display& d : m_displays) applyBlend(d.node);
}

}  // namespace engine
