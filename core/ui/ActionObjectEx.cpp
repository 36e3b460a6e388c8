/*
 * Runs a timeline animation and reports its start, finish, stop and chosen frames to callbacks.
 * The play() overloads go through playWith(), which stops the old run, starts the nodes and then
 * the frame checks; finishStep() ends the run or starts it again. Handlers may stop or replay the
 * object in the middle of any of this, so two counters tell stale calls apart: m_generation for a
 * play, m_frameCheckId for a set of frame checks. Code that continues after a status call must
 * compare the generation first.
 */
#include "core/ui/ActionObjectEx.h"

#include <vector>

#include "core/ui/ActionNodeEx.h"
#include "engine/actions/CCCallFunc.h"
#include "engine/actions/CCDelayTime.h"
#include "engine/actions/CCRepeatForever.h"
#include "engine/actions/CCSequence.h"
#include "engine/director/CCScheduler.h"
#include "engine/gui/Widget.h"
#include "engine/timeline/ActionFrame.h"
#include "engine/timeline/PausableAction.h"

using namespace engine;

namespace {

// Keeps an action object alive across a call into other code: retained now,
// handed to the autorelease pool at the end of the scope, so a callback that
// drops the last other reference destroys it only at the end of the frame.
class ActionObjectExHold {
public:
    explicit ActionObjectExHold(CCObject* object) : m_object(object) { m_object->retain(); }
    ~ActionObjectExHold() { m_object->autorelease(); }
    ActionObjectExHold(const ActionObjectExHold&) = delete;
    ActionObjectExHold& operator=(const ActionObjectExHold&) = delete;

private:
    CCObject* m_object;
};

// Gap in frames to seconds: 5 frames at a unit time of 0.1 give 0.5, before clamping.
float actionObjectExDelay(unsigned int frames, float unitTime) {
    return ActionFrame::clampDuration(static_cast<float>(frames) * unitTime);
}

}  // namespace

ActionObjectEx* ActionObjectEx::create() { return autoreleasedIf(new ActionObjectEx(), true); }

ActionObjectEx::~ActionObjectEx() {
    // Silently: no status goes out (the target may be what is being destroyed).
    ++m_generation;
    m_statusTarget = nullptr;
    m_statusCallback = nullptr;
    unscheduleCompletionCheck();
    stopAllNodes();
    // Must come before m_root is released, because the check is stopped through the root.
    removeFrameCheck();
    m_frameCallbacks.clear();
    if (m_extraCall) m_extraCall->release();
    if (m_root) m_root->release();
}

ActionNode* ActionObjectEx::createActionNode() { return ActionNodeEx::create(); }

bool ActionObjectEx::initWithDictionary(const rapidjson::Value& dic, CCObject* root) {
    // A root that is not a widget casts to null; startFrameCheck() then starts nothing until
    // setRootWidget() supplies one.
    setRootWidget(dynamic_cast<Widget*>(root));
    return ActionObject::initWithDictionary(dic, root);
}

void ActionObjectEx::setRootWidget(Widget* root) {
    if (root == m_root) return;
    // The check runs on the old root and has to be stopped there before the pointer changes. It is
    // not restarted here: the next play puts a new one on the new root.
    removeFrameCheck();
    setRetained(m_root, root);
}

CCAction* ActionObjectEx::getFrameCheckAction() const { return m_frameCheck; }

void ActionObjectEx::play() { playWith(nullptr, nullptr, getLoop(), nullptr); }

void ActionObjectEx::play(CCCallFunc* func) { playWith(nullptr, nullptr, getLoop(), func); }

void ActionObjectEx::play(CCObject* target, StatusFn callback) { playWith(target, callback, getLoop(), nullptr); }

void ActionObjectEx::play(CCObject* target, StatusFn callback, bool loop) { playWith(target, callback, loop, nullptr); }

void ActionObjectEx::playWith(CCObject* target, StatusFn callback, bool loop, CCCallFunc* extra) {
    ActionObjectExHold hold(this);
    if (extra) extra->retain();  // stored below (a replay passes the stored one itself)
    // Runs while the old target and callback are still stored, so status 2 goes to the previous
    // listener and not to the new one.
    stop();
    const unsigned int generation = ++m_generation;
    m_finished = false;
    m_statusTarget = target;
    m_statusCallback = callback;
    if (m_extraCall) m_extraCall->release();
    m_extraCall = extra;
    setLoop(loop);
    setPlaying(true);
    sendStatus(kAnimationStart);
    if (generation != m_generation) return;  // the start handler stopped or replayed it

    updateToFrameByTime(0);
    CCCallFunc* finish = CCCallFunc::create([this, generation] { finishStep(generation, true); });
    CCFiniteTimeAction* trailing = finish;
    if (m_extraCall) trailing = CCSequence::createWithTwoActions(finish, m_extraCall);
    const bool anyAction = playAllNodes(trailing);
    if (generation != m_generation) return;
    if (loop && anyAction && getScheduler()) {
        // A looping play has two triggers for its finish, the trailing call and this check on
        // every frame; m_finished lets only the first of them act.
        getScheduler()->scheduleSelector(VORN_SCHEDULE(ActionObjectEx::completionCheck), this, 0, false);
        m_completionScheduled = true;
    }
    if (!getActionNodes().empty()) startFrameCheck();
    if (!anyAction) {
        // Nothing will ever call the finish step: finish now, once.
        if (m_extraCall) m_extraCall->execute();
        // Replay is refused here: with no action to take up time, a looping play would finish and
        // restart itself in endless recursion.
        if (generation == m_generation) finishStep(generation, false);
    }
}

void ActionObjectEx::stop() {
    ActionObjectExHold hold(this);
    stopAllNodes();
    unscheduleCompletionCheck();
    removeFrameCheck();
    // Raised even when nothing was playing, so a finish call already due in the current step finds
    // a different number and does nothing.
    ++m_generation;
    setPlaying(false);
    // Taken out before the call: a handler that plays again on "stop" does
    // not get a second 2 from that play's own stop.
    CCObject* target = m_statusTarget;
    StatusFn callback = m_statusCallback;
    m_statusTarget = nullptr;
    m_statusCallback = nullptr;
    if (target && callback) (target->*callback)(this, getName(), kAnimationStop);
}

void ActionObjectEx::stopSilently() {
    // Cleared before stop(), which then finds no listener to send status 2 to.
    m_statusTarget = nullptr;
    m_statusCallback = nullptr;
    m_frameCallbacks.clear();
    stop();
}

void ActionObjectEx::pause() {
    ActionObject::pause();
    // The frame check is a separate action on the root widget, so it is paused here in addition to
    // the nodes to keep both in step.
    if (m_frameCheck) m_frameCheck->setPaused(true);
}

void ActionObjectEx::resume() {
    ActionObject::resume();
    if (m_frameCheck) m_frameCheck->setPaused(false);
}

void ActionObjectEx::sendStatus(int status) {
    if (!m_statusTarget || !m_statusCallback) return;
    ActionObjectExHold hold(this);
    // Copied first, because a handler that calls stop() clears both members during the call.
    CCObject* target = m_statusTarget;
    StatusFn callback = m_statusCallback;
    (target->*callback)(this, getName(), status);
}

void ActionObjectEx::finishStep(unsigned int generation, bool mayReplay) {
    // A call of an earlier play, or the second trigger of this one.
    if (generation != m_generation || m_finished) return;
    m_finished = true;
    ActionObjectExHold hold(this);
    sendStatus(kAnimationFinish);
    if (generation != m_generation) return;  // stopped, replayed or replaced during the call
    if (mayReplay && getLoop()) {
        // Target and callback are passed by value, since the stop() inside playWith() clears the
        // members. A looping listener therefore sees 1, 2, 0 at each turn.
        playWith(m_statusTarget, m_statusCallback, true, m_extraCall);
        return;
    }
    unscheduleCompletionCheck();
    setPlaying(false);
}

void ActionObjectEx::completionCheck(float dt) {
    (void)dt;
    if (allNodesDoneOnce()) finishStep(m_generation, true);
}

void ActionObjectEx::unscheduleCompletionCheck() {
    if (!m_completionScheduled) return;
    m_completionScheduled = false;
    if (getScheduler()) getScheduler()->unscheduleSelector(VORN_SCHEDULE(ActionObjectEx::completionCheck), this);
}

bool ActionObjectEx::addFrameCallback(unsigned int frameIndex, CCObject* target, FrameFn callback) {
    if (frameIndex == 0 || !target || !callback) return false;
    // One record per frame index. Replacing a record takes effect at once, as dispatchFrame()
    // looks it up when the frame is due; a new index added during a run is first called after the
    // next play rebuilds the sequence.
    m_frameCallbacks[frameIndex] = FrameCallback{frameIndex, target, callback};
    return true;
}

void ActionObjectEx::clearFrameCallback() {
    m_frameCallbacks.clear();
    removeFrameCheck();
}

void ActionObjectEx::removeFrameCheck() {
    ++m_frameCheckId;  // calls still due in the old check's current step do nothing
    if (!m_frameCheck) return;
    PausableAction* check = m_frameCheck;
    // Cleared before stopAction(), so the member no longer points at a check that is being taken
    // down.
    m_frameCheck = nullptr;
    if (m_root) m_root->stopAction(check);
    check->release();
}

void ActionObjectEx::startFrameCheck() {
    removeFrameCheck();
    if (m_frameCallbacks.empty() || !m_root) return;
    std::vector<CCFiniteTimeAction*> parts;
    // Read after removeFrameCheck() has raised the id, so these calls carry the new number and
    // those of the removed check do not match.
    const unsigned int checkId = m_frameCheckId;
    unsigned int previous = 0;
    // The map iterates in ascending order, so each gap is positive. Callbacks at 5 and 12 with a
    // last frame of 20 and a unit time of 0.1 give delays of 0.5, 0.7 and a tail of 0.8, 2.0 in
    // all.
    for (const auto& entry : m_frameCallbacks) {
        const unsigned int frame = entry.first;
        if (frame <= previous) continue;
        parts.push_back(CCDelayTime::create(actionObjectExDelay(frame - previous, getUnitTime())));
        parts.push_back(CCCallFunc::create([this, frame, checkId] { dispatchFrame(frame, checkId); }));
        previous = frame;
    }
    // The tail makes one pass as long as the timeline, so a repeated check does not start its next
    // round early. A callback at or after the last frame needs none.
    const int last = getLastFrameIndex();
    if (last > 0 && previous < static_cast<unsigned int>(last))
        parts.push_back(CCDelayTime::create(actionObjectExDelay(static_cast<unsigned int>(last) - previous, getUnitTime())));
    CCSequence* sequence = CCSequence::create(parts);
    if (!sequence) return;
    CCAction* body = sequence;
    if (getLoop()) body = CCRepeatForever::create(sequence);
    PausableAction* check = body ? PausableAction::create(body) : nullptr;
    if (!check) return;
    // Held here as well as by the root, so pause(), resume() and removeFrameCheck() can still use
    // the pointer if the root drops the action first.
    check->retain();
    m_frameCheck = check;
    m_root->runAction(check);
}

void ActionObjectEx::dispatchFrame(unsigned int frameIndex, unsigned int checkId) {
    if (checkId != m_frameCheckId) return;
    auto it = m_frameCallbacks.find(frameIndex);
    if (it == m_frameCallbacks.end()) return;
    // Copied, because the handler may clear or replace the map entry while it runs.
    const FrameCallback record = it->second;
    ActionObjectExHold hold(this);
    (record.target->*record.callback)(this, getName(), frameIndex);
}
