/*
 * Runs one row's exit as a small state machine on top of CCTableView. moveOutCell lifts the row
 * out of the container into the view's parent, starts its slide and schedules a follow-up, which
 * leads either through closeGap to moveOver or through showNewRow to endFadeIn. m_phase records
 * the step reached, so finishMove can end the move early from there, and m_cellMoving shuts out
 * touches and a second move meanwhile. The timed steps run as actions on the view under one tag,
 * so an early end can stop the pending one.
 */
#include "core/ui/TableViewVertical.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/CCCallFunc.h"
#include "engine/actions/CCDelayTime.h"
#include "engine/actions/CCEaseIn.h"
#include "engine/actions/CCEaseOut.h"
#include "engine/actions/CCFadeIn.h"
#include "engine/actions/CCMoveBy.h"
#include "engine/actions/CCMoveTo.h"
#include "engine/actions/CCSequence.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/ScriptEngine.h"

using namespace engine;

const float TableViewVertical::kSlideDuration = 0.4f;

namespace {

// The tag of the view's own action that ends a move.
const int kTableVerticalMoveTag = 0x7ab1e;

// A bounce of 10 points up and back.
CCFiniteTimeAction* tableRowBounce() {
    // The two halves cancel out, so the row is back where it began after 0.15 s. A new action is
    // built on each call because a running action belongs to a single node.
    return CCSequence::createWithTwoActions(CCEaseOut::create(CCMoveBy::create(0.075f, CCPoint(0, 10)), 2.5f),
                                            CCEaseIn::create(CCMoveBy::create(0.075f, CCPoint(0, -10)), 2.5f));
}

}  // namespace

// ---- LUA_TableViewDataSource

LUA_TableViewDataSource* LUA_TableViewDataSource::create() {
    LUA_TableViewDataSource* source = new LUA_TableViewDataSource();
    source->autorelease();
    return source;
}

unsigned int LUA_TableViewDataSource::numberOfCellsInTableView(CCTableView* table) {
    return table ? table->scriptNumberOfCells() : 0;
}

CCSize LUA_TableViewDataSource::tableCellSizeForIndex(CCTableView* table, unsigned int idx) {
    return table ? table->scriptCellSize(idx) : CCSize(0, 0);
}

CCTableViewCell* LUA_TableViewDataSource::tableCellAtIndex(CCTableView* table, unsigned int idx) {
    return table ? table->scriptCellAtIndex(idx) : nullptr;
}

// ---- creation and teardown

TableViewVertical* TableViewVertical::create(CCTableViewDataSource* dataSource, const CCSize& viewSize) {
    TableViewVertical* table = new TableViewVertical();
    if (!table->initWithViewSize(viewSize, nullptr)) {
        table->release();
        return nullptr;
    }
    table->autorelease();
    table->setDataSource(dataSource);
    table->setDirection(kCCScrollViewDirectionVertical);
    table->setVerticalFillOrder(kCCTableViewFillTopDown);
    table->updateCellPositions();
    table->updateContentSize();
    table->m_cellCount = table->numberOfCells();
    return table;
}

TableViewVertical* TableViewVertical::createForScript(const CCSize& viewSize) {
    LUA_TableViewDataSource* source = LUA_TableViewDataSource::create();
    TableViewVertical* table = create(source, viewSize);
    if (!table) return nullptr;
    table->reloadData();
    CCDictionary* keep = CCDictionary::create();
    keep->setObject(source, "TableViewVerticalDataSource");
    // The source is autoreleased and the view does not retain it, so without this dictionary it
    // would be gone once the pool drains while the view still asks it for rows.
    table->setUserObject(keep);
    return table;
}

TableViewVertical::~TableViewVertical() {
    // The parent may be going too: only stop the row and let it go.
    if (m_movingCell) {
        m_movingCell->stopAllActions();
        m_movingCell->release();
        m_movingCell = nullptr;
    }
}

// The moving row is a child of the view's parent, so the base cleanup would not reach it and it
// would stay on screen after the view has gone.
void TableViewVertical::cleanup() {
    if (m_movingCell) {
        m_movingCell->stopAllActions();
        m_movingCell->removeFromParentAndCleanup(true);
        dropMovingCell();
    }
    m_cellMoving = false;
    m_phase = Phase::Idle;
    CCTableView::cleanup();
}

void TableViewVertical::dropMovingCell() {
    CCTableViewCell* cell = m_movingCell;
    m_movingCell = nullptr;
    if (cell) cell->release();
}

// ---- the move

void TableViewVertical::moveOutCell(CCTableViewCell* cell, bool showNewCell) {
    if (!cell || m_cellMoving) return;
    CCNode* parent = getParent();
    const std::vector<CCTableViewCell*>& rows = getCellsUsed();
    if (!parent || cell->getParent() != m_container || std::find(rows.begin(), rows.end(), cell) == rows.end())
        return;
    CCObjectHold hold(this);
    stopScrolling();  // a deceleration would recycle the rows being animated
    m_cellCount = numberOfCells();
    // Rows that are not loaded yet get a cell now, because closeGap and bounceRowsAbove stop at
    // the first index without one.
    for (unsigned int i = 0; i < m_cellCount; ++i)
        if (!cellAtIndex(i)) updateCellAtIndex(i);
    if (cell->getParent() != m_container) return;  // the data source took it elsewhere
    m_savedContentOffset = getContentOffset();
    m_cellMoving = true;
    m_showNewCell = showNewCell;
    m_phase = Phase::Sliding;

    // Read while the row still sits in the container, then turned into the new parent's
    // coordinates, so the row does not jump as it changes parent.
    CCPoint world = m_container->convertToWorldSpace(cell->getPosition());
    // This retain keeps the row alive when the removal drops the container's reference;
    // dropMovingCell gives it back.
    cell->retain();
    m_movingCell = cell;
    detachCell(cell);
    cell->removeFromParentAndCleanup(true);
    parent->addChild(cell);
    CCPoint local = parent->convertToNodeSpace(world);
    cell->setPosition(local);
    const float x0 = local.x, y0 = local.y;

    m_movingCellSize = cellSizeForIndex(cell->getIdx());
    const float w = m_movingCellSize.width;
    const float targetX = parent->convertToNodeSpace(CCPoint(-w, 0)).x;
    // The time the slide needs for one row width; a row of no width, or one
    // already left of the screen, follows up when the slide ends.
    double span = std::fabs(static_cast<double>(w)) + static_cast<double>(x0);
    // With a width of 300 and x0 of 100 the span is 400 points in 0.4 s, so one width takes 300 /
    // 1000 = 0.3 s. With x0 at -100 the result would be 0.6 s, which the clamp below cuts to 0.4.
    double delay = span > 0 ? std::fabs(static_cast<double>(w)) / (span / 0.4) : 0.4;
    if (!std::isfinite(delay)) delay = 0.4;
    m_followDelay = static_cast<float>(std::max(0.0, std::min(0.4, delay)));
    m_slideDuration = kSlideDuration;

    cell->runAction(CCMoveTo::create(kSlideDuration, CCPoint(targetX, y0)));
    CCAction* follow = CCSequence::createWithTwoActions(CCDelayTime::create(m_followDelay), CCCallFunc::create([this] {
                                                            if (m_showNewCell)
                                                                showNewRow();
                                                            else
                                                                closeGap();
                                                        }));
    follow->setTag(kTableVerticalMoveTag);
    runAction(follow);
}

void TableViewVertical::closeGap() {
    if (!m_cellMoving || !m_movingCell) return;
    m_phase = Phase::ClosingGap;
    const unsigned int i0 = m_movingCell->getIdx();
    const float h = m_movingCellSize.height;
    const unsigned int n = m_cellCount;
    CCAction* end;
    if (i0 + 1 >= n || !cellAtIndex(i0 + 1)) {
        // No row has to rise, so the move only waits for the rest of the slide: a follow delay of
        // 0.3 leaves 0.1 s.
        float wait = std::max(0.0f, m_slideDuration - m_followDelay);
        end = CCSequence::createWithTwoActions(CCDelayTime::create(wait), CCCallFunc::create([this] { moveOver(); }));
    } else {
        for (unsigned int i = i0 + 1; i < n; ++i) {
            CCTableViewCell* row = cellAtIndex(i);
            if (!row) break;
            if (i == i0 + 1)
                row->runAction(CCSequence::create({CCMoveBy::create(0.13f, CCPoint(0, h)), tableRowBounce(),
                                                   tableRowBounce()}));
            else
                row->runAction(CCSequence::createWithTwoActions(CCMoveBy::create(0.2f, CCPoint(0, h)),
                                                                tableRowBounce()));
        }
        // The rows above bounce when the first row below has risen; the move
        // ends after that row's first bounce.
        end = CCSequence::create({CCDelayTime::create(0.13f), CCCallFunc::create([this, i0] { bounceRowsAbove(i0); }),
                                  CCDelayTime::create(0.15f), CCCallFunc::create([this] { moveOver(); })});
    }
    end->setTag(kTableVerticalMoveTag);
    runAction(end);
}

void TableViewVertical::bounceRowsAbove(unsigned int movedIdx) {
    // The index is signed so that the loop can end at -1; a moved index of 2 visits rows 1 and 0,
    // an index of 0 none.
    for (long i = static_cast<long>(movedIdx) - 1; i >= 0; --i) {
        CCTableViewCell* row = cellAtIndex(static_cast<unsigned int>(i));
        if (!row) break;
        row->runAction(tableRowBounce());
    }
}

bool TableViewVertical::tellMoveOver() {
    int handler = getScriptHandler(kTableViewMoveOver);
    ScriptEngine* engine = currentScriptEngine();
    if (!handler || !engine) return true;
    std::vector<ScriptResult> r;
    if (!engine->invokeHandlerWithResults(
            handler, {ScriptArg::Object(this, "TableViewVertical"), ScriptArg::Object(m_movingCell, "CCTableViewCell")},
            1, r))
        return true;
    // An answer of 0 or 0.5 truncates to 0 and gives false; 1, or an answer that is not a number,
    // gives true. moveOver then leaves the offset alone after its reload, while showNewRow ignores
    // the result.
    return !(r[0].kind == ScriptResult::Kind::Number && std::trunc(r[0].number) == 0);
}

void TableViewVertical::moveOver() {
    if (!m_cellMoving || m_phase == Phase::Ending) return;
    // The handler runs script code that may let go of the view or the row, so both are held until
    // this method returns.
    CCObjectHold holdView(this);
    CCObjectHold holdCell(m_movingCell);
    stopActionByTag(kTableVerticalMoveTag);
    // While this phase lasts, a reload from the handler skips finishMove, and a second call of
    // moveOver returns at the top.
    m_phase = Phase::Ending;
    m_cellCount = numberOfCells();
    bool keepOffset = tellMoveOver();
    m_cellMoving = false;
    m_phase = Phase::Idle;
    // Tested again because a cleanup from within the handler will have cleared the field.
    if (m_movingCell) m_movingCell->removeFromParentAndCleanup(true);
    CCTableView::reloadData();
    if (!keepOffset) {
        unsigned int rows = numberOfCells();
        // The count becomes a float before the subtraction, as an unsigned 0 - 1 would wrap. A
        // saved y of -100 with five rows of height 60 gives -100 - 240 = -340, and a lower bound
        // of -200 turns that into -200.
        float y = m_savedContentOffset.y - (static_cast<float>(rows) - 1.0f) * m_movingCellSize.height;
        // With no row left the formula points past the content.
        float lo = std::min(minContainerOffset().y, 0.0f);
        setContentOffset(CCPoint(m_savedContentOffset.x, std::max(lo, std::min(0.0f, y))), false);
    }
    dropMovingCell();
}

void TableViewVertical::showNewRow() {
    if (!m_cellMoving || !m_movingCell || m_phase == Phase::Ending) return;
    CCObjectHold holdView(this);
    CCObjectHold holdCell(m_movingCell);
    stopActionByTag(kTableVerticalMoveTag);
    m_phase = Phase::Ending;
    const unsigned int i0 = m_movingCell->getIdx();
    // Unlike in moveOver, the row leaves the screen before the handler is told; the retain still
    // keeps it valid as the handler's argument.
    m_movingCell->removeFromParentAndCleanup(true);
    tellMoveOver();
    CCTableView::reloadData();
    // No row came back at this index, for instance because the last one moved out, so nothing can
    // fade in and the move ends here.
    if (!cellAtIndex(i0)) {
        m_cellMoving = false;
        m_phase = Phase::Idle;
        dropMovingCell();
        return;
    }
    setContentOffset(m_savedContentOffset, false);
    dropMovingCell();
    // Looked up again, since setting the offset may have recycled the row found above.
    if (CCTableViewCell* row = cellAtIndex(i0)) {
        row->setCascadeOpacityEnabled(true);
        row->runAction(CCFadeIn::create(1.0f));
    }
    m_phase = Phase::FadingIn;
    CCAction* end = CCSequence::createWithTwoActions(CCDelayTime::create(1.0f), CCCallFunc::create([this] { endFadeIn(); }));
    end->setTag(kTableVerticalMoveTag);
    runAction(end);
}

void TableViewVertical::endFadeIn() {
    stopActionByTag(kTableVerticalMoveTag);
    m_cellMoving = false;
    m_phase = Phase::Idle;
}

void TableViewVertical::finishMove() {
    if (!m_cellMoving) return;
    switch (m_phase) {
    case Phase::Sliding:
        if (m_showNewCell) {
            showNewRow();
            // showNewRow may already have ended the move for want of a row, so the fade is cut
            // short only when it has begun.
            if (m_phase == Phase::FadingIn) endFadeIn();
        } else {
            moveOver();
        }
        break;
    case Phase::ClosingGap: moveOver(); break;
    case Phase::FadingIn: endFadeIn(); break;
    case Phase::Idle:
    case Phase::Ending: break;
    }
}

void TableViewVertical::reloadData() {
    if (m_cellMoving && m_phase != Phase::Ending) finishMove();
    CCTableView::reloadData();
}

// ---- touches: none while a move runs

bool TableViewVertical::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    return m_cellMoving ? false : CCTableView::ccTouchBegan(touch, event);
}

void TableViewVertical::ccTouchMoved(CCTouch* touch, CCEvent* event) {
    if (!m_cellMoving) CCTableView::ccTouchMoved(touch, event);
}

// A touch that began before the move still lets go of the view, or the view
// would keep tracking it after the move.
void TableViewVertical::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    if (m_cellMoving) {
        forgetTouch(touch);
        releaseTouchedCell();
    } else {
        CCTableView::ccTouchEnded(touch, event);
    }
}

void TableViewVertical::ccTouchCancelled(CCTouch* touch, CCEvent* event) {
    if (m_cellMoving) {
        forgetTouch(touch);
        releaseTouchedCell();
    } else {
        CCTableView::ccTouchCancelled(touch, event);
    }
}
