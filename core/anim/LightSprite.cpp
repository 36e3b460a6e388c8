/*
 * Builds a light clipped by a mask and runs its lightness pulse. Both create functions go through
 * build(), which puts the light in a clipping node and that node in this layer; the longer form
 * also starts a pulse. pauseFlash() and resumeFlash() find the running pulse by its tag, so any
 * new pulse must carry kFlashActionTag.
 */
#include "core/anim/LightSprite.h"

#include <algorithm>

#include "core/anim/HSLFade.h"
#include "core/anim/HSLSprite.h"
#include "engine/actions/CCHide.h"
#include "engine/actions/CCRepeat.h"
#include "engine/actions/CCRepeatForever.h"
#include "engine/actions/CCSequence.h"
#include "engine/base/CCLog.h"
#include "engine/scene/CCClippingNode.h"
#include "engine/scene/CCSprite.h"

LightSprite* LightSprite::create(const std::string& maskFile, const std::string& lightFile) {
    LightSprite* node = new LightSprite();
    return engine::autoreleasedIf(node, node->build(maskFile, lightFile, false, 0, 0));
}

LightSprite* LightSprite::create(const std::string& maskFile, const std::string& lightFile, float duration,
                                 int repeatCount) {
    LightSprite* node = new LightSprite();
    return engine::autoreleasedIf(node, node->build(maskFile, lightFile, true, duration, repeatCount));
}

bool LightSprite::build(const std::string& maskFile, const std::string& lightFile, bool pulse, float duration,
                        int repeatCount) {
    if (!init()) return false;
    const engine::CCPoint origin(0, 0);
    setAnchorPoint(origin);
    engine::CCSprite* mask = engine::CCSprite::create(maskFile);
    HSLSprite* light = HSLSprite::create(lightFile);
    if (!mask || !light) {
        engine::log("LightSprite: cannot make the %s \"%s\"", mask ? "light" : "mask",
                    (mask ? lightFile : maskFile).c_str());
        return false;
    }
    const engine::CCSize maskSize = mask->getContentSize(), lightSize = light->getContentSize();
    // Also keeps the scale computation below from dividing by zero.
    if (maskSize.width <= 0 || maskSize.height <= 0 || lightSize.width <= 0 || lightSize.height <= 0) {
        engine::log("LightSprite: the %s has no size", maskSize.width <= 0 || maskSize.height <= 0 ? "mask" : "light");
        return false;
    }
    mask->setAnchorPoint(origin);
    engine::CCClippingNode* clip = engine::CCClippingNode::create(mask);
    if (!clip) return false;
    clip->setAnchorPoint(origin);
    clip->setAlphaThreshold(0);
    // The larger ratio makes the light cover the mask both ways. A 200x100 mask and a 50x50 light
    // give ratios 4 and 2; scale 4 makes the light 200x200, while 2 would leave half the width
    // bare.
    light->setScale(std::max(maskSize.width / lightSize.width, maskSize.height / lightSize.height));
    light->setAnchorPoint(origin);
    light->setPosition(origin);
    clip->addChild(light);
    m_light = light;
    if (!pulse) {
        light->setVisible(true);
        setContentSize(clip->getContentSize());
        addChild(clip, 0, kClipTag);
        return true;
    }
    setContentSize(maskSize);
    // The reverse takes back the 1 that this fade adds, so each full cycle ends at the lightness
    // it began with.
    HSLFade* up = HSLFade::create(duration, 0, 0, 1);
    if (engine::CCAction* action =
            repeated(engine::CCSequence::createWithTwoActions(up, up->reverse()), repeatCount)) {
        action->setTag(kFlashActionTag);
        light->runAction(action);
    }
    addChild(clip, -1);
    return true;
}

engine::CCAction* LightSprite::repeated(engine::CCActionInterval* action, int repeatCount) {
    if (!action || repeatCount == 0) return nullptr;
    // Negative counts must be caught before the cast below, which would turn -1 into a huge
    // unsigned number.
    if (repeatCount < 0) return engine::CCRepeatForever::create(action);
    return engine::CCRepeat::create(action, static_cast<unsigned int>(repeatCount));
}

void LightSprite::pauseFlash() {
    if (m_light) m_light->stopActionByTag(kFlashActionTag);
}

// The fall lasts ten times the rise: a duration of 0.1 gives 0.1 up and 1 down.
void LightSprite::resumeFlash(float duration, int repeatCount) { resumeFlash(duration, duration * 10, repeatCount); }

void LightSprite::resumeFlash(float upDuration, float downDuration, int repeatCount) {
    if (!m_light) return;
    // Without this, an old pulse would go on beside the new one and both would set the same
    // shifts.
    m_light->stopActionByTag(kFlashActionTag);
    m_light->setH(0);
    engine::CCActionInterval* cycle = engine::CCSequence::create(
        {HSLFade::create(upDuration, 0.2f, 0, 1), HSLFade::create(downDuration, 0, 0, -1), engine::CCHide::create()});
    if (engine::CCAction* action = repeated(cycle, repeatCount)) {
        action->setTag(kFlashActionTag);
        m_light->runAction(action);
    }
    // Undoes the hide that ends a cycle of an earlier pulse. It runs for a count of 0 too, which
    // leaves the light showing without a pulse.
    m_light->setVisible(true);
}
