#include "core/anim/ArmatureIntervalDelegate.h"

#include "core/anim/CCArmatureManager.h"
#include "engine/scene/CCNode.h"

namespace {
uint64_t s_nextSerial = 1;  // main thread only
}

ArmatureIntervalDelegate::ArmatureIntervalDelegate(bool managed) : m_managed(managed), m_serial(s_nextSerial++) {
    CCArmatureManager* manager = CCArmatureManager::getInstance();
    if (managed) manager->addArmature(this);
    m_interval = manager->getArmatureInterval();
}

ArmatureIntervalDelegate::~ArmatureIntervalDelegate() {
    // Never create the manager here: during the registry's teardown it may
    // be gone already, and then there is no list to leave.
    if (CCArmatureManager::hasInstance()) CCArmatureManager::getInstance()->removeArmature(this);
}

void ArmatureIntervalDelegate::changeAnimationInterval(float seconds) {
    CCArmatureManager::getInstance()->diyArmatureInterval(this, seconds);
}

void ArmatureIntervalDelegate::resetToDefaultInterval() {
    CCArmatureManager::getInstance()->resetDiyArmatureInterval(this);
}

engine::CCNode* ArmatureIntervalDelegate::getCCArmature() {
    // The armature derives from both the node and this delegate.
    return dynamic_cast<engine::CCNode*>(this);
}
