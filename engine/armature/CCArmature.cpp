/*
 * Builds a skeleton of bones from named armature data, lets an animation object drive it, and
 * draws it. Bones are child nodes of the armature or of their parent bone, but are also kept in
 * one flat list with a matching list of parent indexes. Drawing uses the flat lists: one pass
 * works out each bone's transform and visibility from its parent, a second draws the displays in z
 * order across the whole skeleton. Both rely on a parent standing before its children in the data.
 */
#include "engine/armature/CCArmature.h"

#include <algorithm>

#include "engine/armature/CCArmatureAnimation.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/armature/CCArmatureDisplayFactory.h"
#include "engine/armature/CCBone.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCShaderCache.h"

namespace engine {

CCArmature* CCArmature::create() {
    CCArmature* a = new CCArmature();
    return autoreleasedIf(a, a->init());
}

CCArmature* CCArmature::create(const char* name) {
    CCArmature* a = new CCArmature();
    return autoreleasedIf(a, a->init(name));
}

CCArmature* CCArmature::create(const char* name, CCBone* parentBone) {
    CCArmature* a = new CCArmature();
    return autoreleasedIf(a, a->init(name, parentBone));
}

CCArmature::~CCArmature() {
    if (m_animation) {
        // Someone else may still hold the animation, so its pointer back here is cleared before
        // the count is dropped.
        m_animation->m_armature = nullptr;
        safeRelease(m_animation);
    }
    for (CCBone* b : m_bones) {
        // The same goes for bones that outlive the armature.
        b->m_armature = nullptr;
        b->release();
    }
}

bool CCArmature::init() { return init(nullptr, nullptr); }

bool CCArmature::init(const char* name) { return init(name, nullptr); }

bool CCArmature::init(const char* name, CCBone* parentBone) {
    // The animation doubles as the mark of a finished init; a second one would build the bones
    // twice.
    if (m_animation) {
        log("CCArmature::init: already initialised");
        return false;
    }
    if (name && *name) {
        const CCArmatureData* data = nullptr;
        // The file data is held along with the pointer, so that what m_data points to stays alive
        // while the armature uses it.
        m_file = CCArmatureDataManager::sharedArmatureDataManager()->findArmature(name, &data);
        if (!data) {
            log("CCArmature: no armature data named '%s'", name);
            return false;
        }
        m_data = data;
        m_name = name;
    }
    m_parentBone = parentBone;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    m_animation = CCArmatureAnimation::create(this);
    m_animation->retain();
    // Without a name the armature is valid but has no bones; initWithArmatureName() can add them
    // later.
    if (m_data) buildBones();
    return true;
}

bool CCArmature::initWithArmatureName(const char* name) {
    // Not initialised yet, so the full init runs and keeps any parent bone already set.
    if (!m_animation) return init(name, m_parentBone);
    if (m_data) {
        log("CCArmature::initWithArmatureName: armature '%s' already has its bones", m_name.c_str());
        return false;
    }
    const CCArmatureData* data = nullptr;
    // Looked up into locals, so a failed search leaves the armature as it was.
    std::shared_ptr<const CCArmatureFileData> file =
        name && *name ? CCArmatureDataManager::sharedArmatureDataManager()->findArmature(name, &data) : nullptr;
    if (!data) {
        log("CCArmature: no armature data named '%s'", name ? name : "");
        return false;
    }
    m_file = file;
    m_data = data;
    m_name = name;
    buildBones();
    return true;
}

void CCArmature::buildBones() {
    CCArmatureDisplayFactory* factory = CCArmatureDisplayFactory::sharedFactory();
    for (const CCBoneData& bd : m_data->bones) {
        CCBone* bone = CCBone::create(bd.name);
        // This count belongs to m_bones and is released in the destructor, apart from any the node
        // tree takes.
        bone->retain();
        bone->m_armature = this;
        // An index of -1 marks a root bone, attached to the armature itself.
        int parent = bd.parent.empty() ? -1 : m_data->boneIndex(bd.parent);
        for (const CCDisplayData& dd : bd.displays) {
            // A skin that cannot be made leaves its slot empty.
            CCNode* node = factory->createDisplay(dd);
            // The bone's display list holds this count, as the node comes without one for the
            // caller to keep.
            if (node) node->retain();
            bone->m_displays.push_back(CCBone::Display{dd, node});
        }
        if (parent >= 0) {
            // Reads a bone built in an earlier round, so the data must list parents first.
            bone->m_parentBone = m_bones[static_cast<size_t>(parent)];
            bone->m_parentBone->addChild(bone, bd.zOrder);
        } else {
            addChild(bone, bd.zOrder);
        }
        // Comes after the loop above, since the default display is chosen from the slots just
        // filled.
        bone->showDisplay(bd.defaultDisplay);
        m_bones.push_back(bone);
        // Pushed together with the bone: both lists share one index, which visit() depends on.
        m_boneParents.push_back(parent);
    }
}

CCBone* CCArmature::getBone(const std::string& name) const {
    for (CCBone* b : m_bones)
        if (b->getName() == name) return b;
    return nullptr;
}

// Sorts bone indexes, not the bones, because m_boneParents refers to positions in m_bones. Lower z
// comes first, and equal z keeps the build order.
void CCArmature::sortDrawOrder() const {
    size_t n = m_bones.size();
    // The order starts afresh only when the number of bones changes; otherwise the last result is
    // the starting point.
    if (m_drawOrder.size() != n) {
        m_drawOrder.resize(n);
        for (size_t i = 0; i < n; ++i) m_drawOrder[i] = i;
    }
    // Insertion sort: the order from the last visit is nearly always right.
    for (size_t i = 1; i < n; ++i) {
        size_t v = m_drawOrder[i];
        int z = m_bones[v]->getZOrder();
        size_t j = i;
        while (j > 0) {
            size_t u = m_drawOrder[j - 1];
            int uz = m_bones[u]->getZOrder();
            // The index decides ties, so the result does not depend on the earlier order. Bones
            // with z 2, 0 and 0 come out as 1, 2, 0.
            if (uz < z || (uz == z && u < v)) break;
            m_drawOrder[j] = u;
            --j;
        }
        m_drawOrder[j] = v;
    }
}

std::vector<CCBone*> CCArmature::getBonesInDrawOrder() const {
    sortDrawOrder();
    std::vector<CCBone*> out;
    out.reserve(m_bones.size());
    for (size_t i : m_drawOrder) out.push_back(m_bones[i]);
    return out;
}

void CCArmature::update(float dt) {
    if (m_animation) m_animation->update(dt);
}

void CCArmature::setAutoUpdate(bool enabled) {
    if (enabled == m_autoUpdate) return;
    // Stored even when the node is not running; onEnter() then does the scheduling.
    m_autoUpdate = enabled;
    if (!enabled)
        unscheduleUpdate();
    else if (isRunning())
        scheduleUpdate();
}

void CCArmature::onEnter() {
    CCNodeRGBA::onEnter();
    // The base call comes first, since the test needs the running state it sets up.
    if (m_autoUpdate && isRunning()) scheduleUpdate();
}

void CCArmature::setBlendFunc(const ccBlendFunc& blendFunc) {
    CCBlendProtocol::setBlendFunc(blendFunc);
    // Reaches only the bones that exist now; bones built later do not get this value here.
    for (CCBone* b : m_bones) b->setBlendFunc(blendFunc);
}

bool CCArmature::setShaderProgramName(const char* key) {
    CCGLProgram* program = key ? CCShaderCache::sharedShaderCache()->programForKey(key) : nullptr;
    // An unknown key leaves the current program in place.
    if (!program) {
        log("CCArmature::setShaderProgramName: no shader program '%s'", key ? key : "");
        return false;
    }
    setShaderProgram(program);
    return true;
}

std::string CCArmature::getShaderProgramName() const {
    return getShaderProgram() ? CCShaderCache::sharedShaderCache()->keyForProgram(getShaderProgram()) : std::string();
}

void CCArmature::visit() {
    if (!isVisible()) return;
    Transform2D world = currentTransform().concat(nodeToParentTransform());
    // Everything drawn below, bones and other children alike, is placed relative to this transform
    // until the last pop.
    pushTransform(world);
    size_t n = m_bones.size();
    m_boneWorld.resize(n);
    m_boneShown.resize(n);
    // One forward pass is enough because a parent's entry is filled before its children read it.
    // With parents -1, 0 and 1, bone 2 builds on bone 1, which already includes bone 0.
    for (size_t i = 0; i < n; ++i) {
        int p = m_boneParents[i];
        CCBone* b = m_bones[i];
        const Transform2D& base = p < 0 ? world : m_boneWorld[static_cast<size_t>(p)];
        m_boneWorld[i] = base.concat(b->nodeToParentTransform());
        // A hidden bone hides all bones below it, while their transforms are still computed.
        m_boneShown[i] = b->isVisible() && (p < 0 || m_boneShown[static_cast<size_t>(p)]) ? 1 : 0;
    }
    sortDrawOrder();
    // A separate pass, because z order applies across the whole skeleton: a child bone with a
    // lower z is drawn before its parent.
    for (size_t k = 0; k < n; ++k) {
        size_t i = m_drawOrder[k];
        if (!m_boneShown[i]) continue;
        CCNode* display = m_bones[i]->getDisplayNode();
        if (!display) continue;
        // The display is drawn under its bone's full transform, so the bones' own visit() is not
        // needed.
        pushTransform(m_boneWorld[i]);
        display->visit();
        popTransform();
    }
    const std::vector<CCNode*>& children = getChildren();
    // Bones are skipped as their displays are drawn above. The other children come after all the
    // bones, whatever their z. The size is read each round, so a child added during a visit is met
    // too.
    for (size_t i = 0; i < children.size(); ++i)
        if (!dynamic_cast<CCBone*>(children[i])) children[i]->visit();
    popTransform();
}

}  // namespace engine
