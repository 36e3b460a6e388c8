/*
 * Adds a second, separately scaled bar to the engine's loading bar and animates fills that may
 * pass 100 percent several times. The overlay is rebuilt when its kind changes, then measured,
 * oriented and placed, both on loading and again when a late texture arrives. Size and direction
 * changes repeat the layout from the stored texture size. The animated fill is a chain of tagged
 * actions: a run that reaches 100 starts the next one from its own step callback while percent
 * remains.
 */
#include "core/ui/CCSLoadingBar.h"

#include <cstdlib>

#include "core/anim/CCNumberGrowupAction.h"
#include "engine/actions/CCFadeIn.h"
#include "engine/actions/CCFadeOut.h"
#include "engine/actions/CCRepeatForever.h"
#include "engine/actions/CCSequence.h"
#include "engine/gui/ImageViewTextures.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"

using engine::CCNode;
using engine::CCPoint;
using engine::CCRect;
using engine::CCScale9Sprite;
using engine::CCSize;
using engine::CCSprite;

namespace {
// Length of one fade, so a full pulse in and out takes one second.
const float kModificationBlurSeconds = 0.5f;
}  // namespace

CCSLoadingBar::CCSLoadingBar() {}

CCSLoadingBar::~CCSLoadingBar() {}

CCSLoadingBar* CCSLoadingBar::create() {
    CCSLoadingBar* bar = new CCSLoadingBar();
    // On failure the single reference from new is dropped, which destroys the bar.
    if (!bar->init()) {
        bar->release();
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

void CCSLoadingBar::initRenderer() {
    LoadingBar::initRenderer();
    replaceModification(false);
}

// The new overlay inherits the visibility of the one it replaces. The stored texture size goes
// back to zero because the new node has no texture yet, which keeps the layout from scaling by the
// old measurements. If no node can be created the pointer stays null, and the next load tries
// again.
void CCSLoadingBar::replaceModification(bool nineSlice) {
    bool shown = true;
    if (m_modification) {
        shown = m_modification->isVisible();
        removeRendererNode(m_modification, true);
        m_modification = nullptr;
    }
    CCNode* overlay = engine::widgetCreateImageRenderer(nineSlice);
    if (!overlay) return;
    overlay->setTag(kModificationTag);
    overlay->setVisible(shown);
    addRendererNode(overlay, kModificationZ);
    m_modification = overlay;
    m_modificationTextureSize = CCSize();
}

void CCSLoadingBar::loadModificationTexture(const char* file, bool nineSlice, int texType) {
    if (!file || !*file) return;
    // A new overlay whenever the kind changes either way (and, as before,
    // for every nine-slice load): sprite-only steps never meet a nine-slice
    // overlay.
    const bool wasNineSlice = dynamic_cast<CCScale9Sprite*>(m_modification) != nullptr;
    m_modificationNineSlice = nineSlice;
    // A plain sprite followed by another plain texture keeps its node. The old kind is read from
    // the node itself before this line, since the flag already holds the requested kind.
    if (nineSlice || wasNineSlice || !m_modification) replaceModification(nineSlice);
    if (!m_modification) return;
    const engine::TextureResType type =
        texType == engine::UI_TEX_TYPE_PLIST ? engine::UI_TEX_TYPE_PLIST : engine::UI_TEX_TYPE_LOCAL;
    engine::widgetLoadRendererTexture(m_modification, file, type, CCRect());
    // With asynchronous loading the texture may not be there yet, so this size is provisional;
    // rendererTextureArrived measures again and repeats the layout.
    m_modificationTextureSize = m_modification->getContentSize();
    orientModification();
    scaleAndPlaceModification();
}

void CCSLoadingBar::rendererTextureArrived(CCNode* renderer) {
    // Textures for the bar's other renderers belong to the base class. The null test keeps a null
    // renderer from matching a missing overlay.
    if (renderer != m_modification || !m_modification) {
        LoadingBar::rendererTextureArrived(renderer);
        return;
    }
    // The overlay's texture arrived (only ever while it is still ours).
    if (auto* nine = dynamic_cast<CCScale9Sprite*>(m_modification)) {
        nine->setCapInsets(CCRect());
        // The overlay takes the bar's present colour and opacity, which may have changed while the
        // texture was loading.
        nine->setColor(getColor());
        nine->setOpacity(getOpacity());
    } else if (auto* sprite = dynamic_cast<CCSprite*>(m_modification)) {
        sprite->setColor(getColor());
        sprite->setOpacity(getOpacity());
    }
    m_modificationTextureSize = m_modification->getContentSize();
    orientModification();
    scaleAndPlaceModification();
}

void CCSLoadingBar::orientModification() {
    if (!m_modification) return;
    const bool right = m_direction == engine::LoadingBarTypeRight;
    // The anchor sits on the edge where the fill begins, so a shorter or rescaled overlay keeps
    // that edge fixed and changes at the other end.
    m_modification->setAnchorPoint(right ? CCPoint(1.0f, 0.5f) : CCPoint(0.0f, 0.5f));
    if (auto* sprite = dynamic_cast<CCSprite*>(m_modification)) sprite->setFlipX(right);
    // setDirection and visit compare against this value to see whether the overlay is out of date.
    // Without an overlay it is left alone, so the comparison may repeat on later frames at no real
    // cost.
    m_orientedDirection = m_direction;
}

void CCSLoadingBar::scaleAndPlaceModification() {
    if (!m_modification) return;
    const CCSize& size = getContentSize();
    const float length = m_totalLength;
    const CCSize& texture = m_modificationTextureSize;
    auto* nine = dynamic_cast<CCScale9Sprite*>(m_modification);
    bool place = true;
    if (isIgnoreContentAdaptWithSize()) {
        if (!nine) {
            // A texture still on its way has no width: no division by it.
            if (texture.width > 0) {
                // One factor for both axes: a total length of 200 and a 100 by 10 texture give
                // scale 2, drawn as 200 by 20.
                m_modification->setScale(length / texture.width);
            } else {
                m_modification->setScale(1);
                place = false;
            }
        }
    } else if (nine) {
        // The nine-slice overlay shows its percent through its size: 40 percent of a length of 200
        // is 80 wide at full content height.
        nine->setPreferredSize(CCSize(m_modificationPercent / 100.0f * length, size.height));
    } else if (texture.width > 0 && texture.height > 0) {
        m_modification->setScaleX(size.width / texture.width);
        m_modification->setScaleY(size.height / texture.height);
    } else {
        m_modification->setScale(1);
        place = false;
    }
    if (!place) return;
    const float middle = size.width * 0.5f;
    // The total length is centred in the content width. With a width of 200 and a length of 180
    // the overlay starts at x 10 for a left bar and at x 190 for a right one.
    const float x = m_direction == engine::LoadingBarTypeRight ? middle + length * 0.5f : middle - length * 0.5f;
    m_modification->setPosition(CCPoint(x, size.height * 0.5f));
}

void CCSLoadingBar::onSizeChanged() {
    // The base goes first, so the overlay is laid out from the sizes it leaves behind.
    LoadingBar::onSizeChanged();
    scaleAndPlaceModification();
}

void CCSLoadingBar::setDirection(int direction) {
    LoadingBar::setDirection(direction);
    if (m_orientedDirection != m_direction) {
        orientModification();
        scaleAndPlaceModification();
    }
}

void CCSLoadingBar::visit() {
    // Done before drawing, so a changed direction shows in this same frame.
    if (m_orientedDirection != m_direction) {
        orientModification();
        scaleAndPlaceModification();
    }
    LoadingBar::visit();
}

void CCSLoadingBar::setModificationPercent(int percent) {
    // A percent given while the bar has no length is dropped, not remembered.
    if (m_totalLength <= 0) return;
    const int p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    m_modificationPercent = p;
    if (!m_modification) return;
    if (auto* nine = dynamic_cast<CCScale9Sprite*>(m_modification)) {
        nine->setPreferredSize(CCSize(p / 100.0f * m_totalLength, getContentSize().height));
    } else if (auto* sprite = dynamic_cast<CCSprite*>(m_modification)) {
        CCRect rect = sprite->getTextureRect();
        // A plain sprite is cropped, not squeezed: a 100 wide texture at 40 percent shows its
        // first 40 units, and the node's scale stays as it was. The origin of the rect is kept, so
        // frames inside a larger sheet work too.
        rect.size.width = m_modificationTextureSize.width * p / 100.0f;
        sprite->setTextureRect(rect, sprite->isTextureRectRotated(), rect.size);
    }
}

void CCSLoadingBar::setModificationVisible(bool visible) {
    if (visible == m_modificationVisible) return;
    m_modificationVisible = visible;
    if (m_modification) m_modification->setVisible(visible);
}

void CCSLoadingBar::blurModification(bool on) {
    if (!isVisible() || !m_modification) return;
    m_modification->setVisible(on);
    // Stopping first keeps pulses from piling up on repeated calls, and it is also what ends the
    // endless repeat when switching off. That may happen in the middle of a fade, hence the
    // opacity reset below.
    m_modification->stopAllActions();
    if (on) {
        m_modification->runAction(engine::CCRepeatForever::create(engine::CCSequence::createWithTwoActions(
            engine::CCFadeIn::create(kModificationBlurSeconds), engine::CCFadeOut::create(kModificationBlurSeconds))));
    } else if (auto* rgba = engine::CCRGBAProtocol::of(m_modification)) {
        rgba->setOpacity(255);
    }
}

void CCSLoadingBar::runToPercent(int percent, float durationPer100) {
    // Only one run at a time: a second growing action would fight the first
    // over the percent and take the remainder twice.
    stopActionByTag(kRunToPercentTag);
    m_remainingPercent = percent > 0 ? percent : 0;
    // At this point the old run is stopped and the remainder stored, but no new run starts.
    if (m_totalLength <= 0) return;
    m_durationPer100 = durationPer100 < 0 ? 1.0f : durationPer100;
    startRun();
}

// Takes the next stretch off the remainder. From 30 percent with a request of 250 at one second
// per 100, the runs are 30 to 100, 0 to 100 and 0 to 50, lasting 0.7, 1 and 0.5 seconds. The last
// stretch stays in the remainder, which does no harm because a run ending below 100 starts no
// other.
void CCSLoadingBar::startRun() {
    int target;
    if (m_remainingPercent > 99) {
        target = 100;
        m_remainingPercent -= 100;
    } else {
        target = m_remainingPercent;
    }
    // A full bar restarts from empty, even when the new target is 100 again, so asking a full bar
    // for 100 plays one whole fill.
    if (m_percent >= 100) setPercent(0);
    const int current = m_percent;
    if (target == current) return;
    // The run that called this (it reached 100) ends here too.
    stopActionByTag(kRunToPercentTag);
    const float seconds = m_durationPer100 * std::abs(target - current) / 100.0f;
    CCNumberGrowupAction* run = CCNumberGrowupAction::createWithStartEnd(
        current, target, seconds, VORN_NUMBER_GROWUP(CCSLoadingBar::runStep), this);
    if (!run) return;
    run->setTag(kRunToPercentTag);
    runAction(run);
}

void CCSLoadingBar::runStep(int value) {
    setPercent(value);
    // A request of exactly 100 leaves a remainder of 0, so the bar stops full and does not wrap.
    if (value >= 100 && m_remainingPercent >= 1) startRun();
}

engine::Widget* CCSLoadingBar::createCloneInstance() { return CCSLoadingBar::create(); }
