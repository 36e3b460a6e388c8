/*
 * Turns key frames, kept in one list per kind, into the motion of one target node. playAction
 * rebuilds an action from the lists and runs it inside a PausableAction, which pause, resume and
 * stop then act on. updateActionToTimeLine reads the same lists but sets the target's state
 * directly, without an action. Both walk the lists in the order the frames were added, and nothing
 * here sorts them by index. Changing the lists during a run affects the next playAction, not the
 * action already built.
 */
#include "engine/timeline/ActionNode.h"

#include <algorithm>

#include "engine/actions/CCActionManager.h"
#include "engine/actions/CCSequence.h"
#include "engine/actions/CCSpawn.h"
#include "engine/gui/UIHelper.h"
#include "engine/gui/Widget.h"
#include "engine/scene/CCNode.h"
#include "engine/timeline/PausableAction.h"
#include "engine/timeline/TimelineJson.h"

namespace engine {

namespace {

// Gives getFrames something to return by reference for an unknown kind; being static, it outlives
// the call.
const std::vector<ActionFrame*>& noTimelineFrames() {
    static const std::vector<ActionFrame*> none;
    return none;
}

// Frames of one element of "actionframelist": one per kind present.
void readTimelineFrames(ActionNode* node, const rapidjson::Value& element) {
    using namespace timeline_json;
    if (!element.IsObject()) return;
    const int index = readInt(element, "frameid", 0);
    double x = 0, y = 0;
    // The numbers read here only tell whether a key is present, and the || skips the second read
    // once the first succeeds. The values are therefore read again below with defaults: an element
    // with only "positiony" 40 gives a frame at (0, 40).
    if (readNumber(element, "positionx", x) || readNumber(element, "positiony", y)) {
        ActionMoveFrame* frame = ActionMoveFrame::create();
        frame->setFrameIndex(index);
        frame->setPosition(ccp(readFloat(element, "positionx", 0), readFloat(element, "positiony", 0)));
        node->addFrame(frame);
    }
    double sx = 0, sy = 0;
    if (readNumber(element, "scalex", sx) || readNumber(element, "scaley", sy)) {
        ActionScaleFrame* frame = ActionScaleFrame::create();
        frame->setFrameIndex(index);
        // A missing axis counts as 1, so "scalex" 2 alone stretches the width and leaves the
        // height unscaled.
        frame->setScaleX(readFloat(element, "scalex", 1));
        frame->setScaleY(readFloat(element, "scaley", 1));
        node->addFrame(frame);
    }
    double r = 0;
    if (readNumber(element, "rotation", r)) {
        ActionRotationFrame* frame = ActionRotationFrame::create();
        frame->setFrameIndex(index);
        frame->setRotation(readFloat(element, "rotation", 0));
        node->addFrame(frame);
    }
    double o = 0;
    if (readNumber(element, "opacity", o)) {
        ActionFadeFrame* frame = ActionFadeFrame::create();
        frame->setFrameIndex(index);
        frame->setOpacity(readInt(element, "opacity", 255));
        node->addFrame(frame);
    }
    double c = 0;
    if (readNumber(element, "colorr", c) || readNumber(element, "colorg", c) || readNumber(element, "colorb", c)) {
        ActionTintFrame* frame = ActionTintFrame::create();
        frame->setFrameIndex(index);
        auto channel = [&element](const char* key) {
            // Clamped before the cast, since 300 would otherwise wrap to 44 in eight bits instead
            // of becoming 255. A missing channel counts as 255.
            return static_cast<uint8_t>(std::min(255, std::max(0, readInt(element, key, 255))));
        };
        frame->setColor(ccc3(channel("colorr"), channel("colorg"), channel("colorb")));
        node->addFrame(frame);
    }
}

}  // namespace

ActionNode::~ActionNode() {
    // Has to come first, because stopping needs m_object to take the action off its target.
    stopAction();
    clearAllFrame();
    if (m_spawn) m_spawn->release();
    if (m_object) m_object->release();
}

ActionNode* ActionNode::create() { return autoreleasedIf(new ActionNode(), true); }

bool ActionNode::initWithDictionary(const rapidjson::Value& dic, CCObject* root) {
    using namespace timeline_json;
    if (!dic.IsObject()) return false;
    m_actionTag = readInt(dic, "ActionTag", 0);
    if (const rapidjson::Value* frames = readArray(dic, "actionframelist")) {
        for (rapidjson::SizeType i = 0; i < frames->Size(); ++i) readTimelineFrames(this, (*frames)[i]);
    }
    // The search uses m_actionTag, so it can run only after the tag has been read.
    setObject(findTarget(root));
    return true;
}

CCNode* ActionNode::findTarget(CCObject* root) const {
    Widget* tree = dynamic_cast<Widget*>(root);
    return tree ? UIHelper::seekActionWidgetByActionTag(tree, m_actionTag) : nullptr;
}

void ActionNode::setUnitTime(float seconds) { m_unitTime = ActionFrame::clampDuration(seconds); }

void ActionNode::setObject(CCNode* node) {
    if (node == m_object) return;
    // Stopped while m_object is still the old node, since that is where the action runs. Setting
    // the same node again returns above and leaves a run undisturbed.
    stopAction();
    setRetained(m_object, node);
}

void ActionNode::addFrame(ActionFrame* frame) {
    if (!frame) return;
    int type = frame->getFrameType();
    // The type is used as an index into m_frames, so anything outside 0 to kKeyframeMax - 1 is
    // refused.
    if (type < 0 || type >= kKeyframeMax) return;
    // Duplicates are not filtered: a frame added twice is retained twice, and deleteFrame takes
    // out one occurrence per call.
    frame->retain();
    m_frames[type].push_back(frame);
}

void ActionNode::deleteFrame(ActionFrame* frame) {
    if (!frame) return;
    int type = frame->getFrameType();
    if (type < 0 || type >= kKeyframeMax) return;
    std::vector<ActionFrame*>& list = m_frames[type];
    auto it = std::find(list.begin(), list.end(), frame);
    if (it == list.end()) return;
    list.erase(it);
    frame->release();
}

void ActionNode::clearAllFrame() {
    for (std::vector<ActionFrame*>& list : m_frames) {
        std::vector<ActionFrame*> old;
        old.swap(list);
        for (ActionFrame* frame : old) frame->release();
    }
}

const std::vector<ActionFrame*>& ActionNode::getFrames(int frameType) const {
    if (frameType < 0 || frameType >= kKeyframeMax) return noTimelineFrames();
    return m_frames[frameType];
}

int ActionNode::getFirstFrameIndex() const {
    int first = -1;
    for (const std::vector<ActionFrame*>& list : m_frames) {
        for (const ActionFrame* frame : list) {
            // -1 means that no frame has been seen yet; without the first test an index of 0 or
            // more could never replace it.
            if (first < 0 || frame->getFrameIndex() < first) first = frame->getFrameIndex();
        }
    }
    return first;
}

int ActionNode::getLastFrameIndex() const {
    int last = -1;
    for (const std::vector<ActionFrame*>& list : m_frames) {
        for (const ActionFrame* frame : list) last = std::max(last, frame->getFrameIndex());
    }
    return last;
}

float ActionNode::stepDuration(int from, int to) const {
    if (to <= from) return 0.0f;
    // The subtraction is done in double because two int indices far apart could overflow. From
    // frame 5 to 15 at a unit time of 0.1 the step takes 1 second.
    return ActionFrame::clampDuration(static_cast<float>(static_cast<double>(to) - from) * m_unitTime);
}

void ActionNode::setActionSpawn(CCSpawn* spawn) { setRetained(m_spawn, spawn); }

CCSpawn* ActionNode::refreshActionProperty() {
    if (!m_object) return nullptr;
    std::vector<CCFiniteTimeAction*> sequences;
    for (const std::vector<ActionFrame*>& list : m_frames) {
        if (list.empty()) continue;
        std::vector<CCFiniteTimeAction*> steps;
        for (size_t i = 0; i < list.size(); ++i) {
            // The first frame takes no time whatever its index, so its offset from frame 0 is not
            // waited for. At a unit time of 0.1, frames 10, 20 and 40 give steps of 0, 1 and 2
            // seconds.
            float duration = i == 0 ? 0.0f : stepDuration(list[i - 1]->getFrameIndex(), list[i]->getFrameIndex());
            if (CCFiniteTimeAction* action = list[i]->getAction(duration)) steps.push_back(action);
        }
        if (steps.empty()) continue;
        if (CCSequence* sequence = CCSequence::create(steps)) sequences.push_back(sequence);
    }
    CCSpawn* spawn = sequences.empty() ? nullptr : CCSpawn::create(sequences);
    // Also runs with null, so a node whose frames are gone does not keep its earlier action in the
    // slot.
    setActionSpawn(spawn);
    return spawn;
}

bool ActionNode::playAction(CCFiniteTimeAction* trailing) {
    stopAction();
    CCSpawn* spawn = refreshActionProperty();
    if (!spawn || !m_object) return false;
    CCAction* body = spawn;
    // The trailing action starts when the whole spawn is done, that is after the kind with the
    // longest sequence.
    if (trailing) body = CCSequence::createWithTwoActions(spawn, trailing);
    PausableAction* running = body ? PausableAction::create(body) : nullptr;
    if (!running) return false;
    // The node's own reference keeps the wrapper valid after the target has dropped a finished
    // action, so isActionDoneOnce can still ask it.
    setRetained(m_running, running);
    m_object->runAction(running);
    return true;
}

void ActionNode::stopAction() {
    if (!m_running) return;
    PausableAction* running = m_running;
    // Cleared before the target is called, so a nested stopAction returns at once. The reference
    // is given up last, which keeps the wrapper alive during the call.
    m_running = nullptr;
    if (m_object) m_object->stopAction(running);
    running->release();
}

void ActionNode::pauseAction() {
    if (m_running) m_running->setPaused(true);
}

void ActionNode::resumeAction() {
    if (m_running) m_running->setPaused(false);
}

bool ActionNode::isPaused() const { return m_running && m_running->isPaused(); }

// A node with nothing running counts as done; otherwise one without target or frames would keep
// its animation from ever ending.
bool ActionNode::isActionDoneOnce() const { return !m_running || m_running->isDone(); }

bool ActionNode::updateActionToTimeLine(float time) {
    if (!m_object) return false;
    bool inside = false;
    // Converts seconds to a fractional frame number: 7.5 seconds at a unit time of 0.5 is frame
    // 15. A unit time of 0 maps any time to frame 0.
    const double frame = m_unitTime > 0 ? static_cast<double>(time) / m_unitTime : 0.0;
    for (const std::vector<ActionFrame*>& list : m_frames) {
        if (list.empty()) continue;
        const ActionFrame* first = list.front();
        const ActionFrame* last = list.back();
        if (frame <= first->getFrameIndex()) {
            first->applyTo(m_object);
            // Before the first frame its value is held, and only an exact hit counts as inside.
            // One kind that covers the time is enough for the result to be true.
            inside = inside || frame == first->getFrameIndex();
            continue;
        }
        if (frame >= last->getFrameIndex()) {
            last->applyTo(m_object);
            inside = inside || frame == last->getFrameIndex();
            continue;
        }
        for (size_t i = 1; i < list.size(); ++i) {
            const ActionFrame* from = list[i - 1];
            const ActionFrame* to = list[i];
            // Finds the first frame not before the wanted one. The ones passed over all lie before
            // it, so the wanted frame is after from and not after to.
            if (frame > to->getFrameIndex()) continue;
            const double span = static_cast<double>(to->getFrameIndex()) - from->getFrameIndex();
            // Between frames 10 and 20, frame 15 gives t = 0.5.
            const float t = span > 0 ? static_cast<float>((frame - from->getFrameIndex()) / span) : 1.0f;
            from->applyBetween(m_object, to, t);
            inside = true;
            break;
        }
    }
    return inside;
}

}  // namespace engine
