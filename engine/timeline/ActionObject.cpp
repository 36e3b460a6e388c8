/*
 * Plays a group of action nodes as one animation and finds out when it has ended. play() stops the
 * old run, sets the nodes to time 0, starts their actions and schedules simulationActionUpdate,
 * which asks the nodes on each tick and finally replays or stops. m_checking records that this
 * check is scheduled, so that stop() and setScheduler() know whether there is one to remove.
 */
#include "engine/timeline/ActionObject.h"

#include <algorithm>

#include "engine/actions/CCCallFunc.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/timeline/ActionFrame.h"
#include "engine/timeline/ActionNode.h"
#include "engine/timeline/TimelineJson.h"

namespace engine {

ActionObject::ActionObject() : m_scheduler(CCDirector::sharedDirector()->getScheduler()) {}

ActionObject::~ActionObject() {
    if (m_scheduler) m_scheduler->unscheduleAllForTarget(this);
    std::vector<ActionNode*> nodes;
    nodes.swap(m_nodes);
    for (ActionNode* node : nodes) {
        // Others may still hold the node, so releasing it alone would not be sure to end its
        // action.
        node->stopAction();
        node->release();
    }
}

ActionObject* ActionObject::create() { return autoreleasedIf(new ActionObject(), true); }

ActionNode* ActionObject::createActionNode() { return ActionNode::create(); }

bool ActionObject::initWithDictionary(const rapidjson::Value& dic, CCObject* root) {
    using namespace timeline_json;
    if (!dic.IsObject()) return false;
    m_name = readString(dic, "name", "");
    m_loop = readBool(dic, "loop", false);
    // A missing "unittime" gives 0, not the member's initial 0.1, and the steps between frames
    // then take no time.
    setUnitTime(readFloat(dic, "unittime", 0));
    if (const rapidjson::Value* list = readArray(dic, "actionnodelist")) {
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
            ActionNode* node = createActionNode();
            if (!node || !node->initWithDictionary((*list)[i], root)) continue;
            node->setUnitTime(m_unitTime);
            addActionNode(node);
        }
    }
    return true;
}

void ActionObject::setUnitTime(float seconds) {
    m_unitTime = ActionFrame::clampDuration(seconds);
    for (ActionNode* node : m_nodes) node->setUnitTime(m_unitTime);
}

int ActionObject::getLastFrameIndex() const {
    int last = -1;
    for (const ActionNode* node : m_nodes) last = std::max(last, node->getLastFrameIndex());
    return last;
}

float ActionObject::getTotalTime() const {
    int last = getLastFrameIndex();
    // With 30 as the last index and a unit time of 0.1 this is 3 seconds; without frames the index
    // is -1 and the total 0.
    return last > 0 ? static_cast<float>(last) * m_unitTime : 0.0f;
}

void ActionObject::addActionNode(ActionNode* node) {
    // A node listed twice would be started twice by playAllNodes, the second start stopping the
    // first. The node keeps its own unit time here until the next setUnitTime.
    if (!node || std::find(m_nodes.begin(), m_nodes.end(), node) != m_nodes.end()) return;
    node->retain();
    m_nodes.push_back(node);
}

void ActionObject::removeActionNode(ActionNode* node) {
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (it == m_nodes.end()) return;
    m_nodes.erase(it);
    node->stopAction();
    node->release();
}

void ActionObject::setScheduler(CCScheduler* scheduler) {
    if (scheduler == m_scheduler) return;
    // A check in progress moves to the new scheduler, so the current play still comes to its end.
    if (m_scheduler && m_checking) m_scheduler->unscheduleSelector(VORN_SCHEDULE(ActionObject::simulationActionUpdate), this);
    m_scheduler = scheduler;
    if (m_scheduler && m_checking)
        m_scheduler->scheduleSelector(VORN_SCHEDULE(ActionObject::simulationActionUpdate), this, 0, false);
}

void ActionObject::stopAllNodes() {
    std::vector<ActionNode*> nodes = m_nodes;
    for (ActionNode* node : nodes) node->stopAction();
}

void ActionObject::pauseAllNodes() {
    for (ActionNode* node : m_nodes) node->pauseAction();
}

bool ActionObject::playAllNodes(CCFiniteTimeAction* trailing) {
    bool any = false;
    // Iterates over a copy, so the loop stays valid if starting a node changes m_nodes.
    std::vector<ActionNode*> nodes = m_nodes;
    for (ActionNode* node : nodes) {
        node->retain();
        // Only the first node that really plays gets the trailing action, so it runs when that
        // node is done, not when all are. If that node takes 1 second and another 3, the call
        // comes after 1 second.
        bool played = node->playAction(any ? nullptr : trailing);
        any = any || played;
        node->release();
    }
    return any;
}

void ActionObject::play() { play(nullptr); }

void ActionObject::play(CCCallFunc* func) {
    // The call below may drop the last outside reference to this object. The extra reference,
    // given back through autorelease, keeps it alive until after this method returns.
    retain();
    stop();
    m_currentTime = 0;
    updateToFrameByTime(0);
    if (playAllNodes(func)) {
        m_playing = true;
        m_checking = true;
        if (m_scheduler)
            m_scheduler->scheduleSelector(VORN_SCHEDULE(ActionObject::simulationActionUpdate), this, 0, false);
    } else if (func) {
        func->execute();  // nothing plays (not even in a loop): the end is now
    }
    autorelease();
}

void ActionObject::pause() { pauseAllNodes(); }

void ActionObject::resume() {
    for (ActionNode* node : m_nodes) node->resumeAction();
}

void ActionObject::stop() {
    stopAllNodes();
    if (m_scheduler && m_checking) m_scheduler->unscheduleSelector(VORN_SCHEDULE(ActionObject::simulationActionUpdate), this);
    m_checking = false;
    m_playing = false;
}

void ActionObject::updateToFrameByTime(float time) {
    m_currentTime = time;
    for (ActionNode* node : m_nodes) node->updateActionToTimeLine(time);
}

bool ActionObject::allNodesDoneOnce() const {
    for (const ActionNode* node : m_nodes) {
        if (!node->isActionDoneOnce()) return false;
    }
    return true;
}

void ActionObject::simulationActionUpdate(float dt) {
    bool paused = false;
    for (const ActionNode* node : m_nodes) paused = paused || node->isPaused();
    // One paused node is enough to hold the animation's clock.
    if (!paused) m_currentTime += dt;
    if (!allNodesDoneOnce()) return;
    if (m_loop) {
        // Replays without a call, so the one given to play(func) runs in the first round only.
        // Returning here keeps stop() from ending the new round.
        play();
        return;
    }
    stop();
}

}  // namespace engine
