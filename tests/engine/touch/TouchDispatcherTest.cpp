// The touch dispatcher through its injection entry: order, swallowing,
// claims, and changes made from inside the callbacks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCSet.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDelegate.h"
#include "engine/director/CCTouchDispatcher.h"

using namespace engine;

namespace {

// Injects touches by id and phase and compares the calls that recording delegates receive with an
// expected list of strings. All probes of a test write into one Journal, so the order between
// different delegates can be checked as well. A probe registered as targeted gets touches one at a
// time and may claim them in began, while one registered as standard gets a set. The dispatcher
// belongs to the shared director, so TearDown has to empty it before the next test.
typedef std::vector<std::string> Journal;

// A delegate that records "name:phase:id" and can run code in a callback.
class Probe : public CCObject, public CCTouchDelegate {
public:
    // The journal is borrowed and must outlive the probe. The claims flag is the fixed answer to
    // each began.
    Probe(const std::string& name, Journal* journal, bool claims = true)
        : m_name(name), m_journal(journal), m_claims(claims) {}
    bool ccTouchBegan(CCTouch* t, CCEvent*) override {
        // Recording comes before the answer, so code in the inside hook runs while the dispatcher
        // does not yet know whether this touch is claimed.
        note("began", t);
        return m_claims;
    }
    void ccTouchMoved(CCTouch* t, CCEvent*) override { note("moved", t); }
    void ccTouchEnded(CCTouch* t, CCEvent*) override { note("ended", t); }
    void ccTouchCancelled(CCTouch* t, CCEvent*) override { note("cancelled", t); }
    // Set callbacks are recorded with a capital letter, so "Began" in a journal means a standard
    // delivery and "began" a targeted one.
    void ccTouchesBegan(CCSet* s, CCEvent*) override { noteSet("Began", s); }
    void ccTouchesMoved(CCSet* s, CCEvent*) override { noteSet("Moved", s); }
    void ccTouchesEnded(CCSet* s, CCEvent*) override { noteSet("Ended", s); }
    void ccTouchesCancelled(CCSet* s, CCEvent*) override { noteSet("Cancelled", s); }

    // Empty by default. It runs after the journal entry is written, so entries caused by what it
    // does come later.
    std::function<void(const std::string& phase)> inside;
    // Set by the single-touch callbacks only; a set delivery leaves them unchanged.
    CCPoint lastLocation, lastPrevious, lastStart;

private:
    void note(const char* phase, CCTouch* t) {
        m_journal->push_back(m_name + ":" + phase + ":" + std::to_string(t->getID()));
        lastLocation = t->getLocation();
        lastPrevious = t->getPreviousLocation();
        lastStart = t->getStartLocation();
        if (inside) inside(phase);
    }
    void noteSet(const char* phase, CCSet* s) {
        std::string ids;
        // The ids are joined without a separator: touches 1 and 2 give "12", the same as a single
        // touch 12. Tests that compare sets should keep to one-digit ids.
        for (CCObject* o : s->objects()) ids += std::to_string(static_cast<CCTouch*>(o)->getID());
        m_journal->push_back(m_name + ":" + phase + ":" + ids);
        if (inside) inside(phase);
    }
    std::string m_name;
    Journal* m_journal;
    bool m_claims;
};

class TouchDispatcherTest : public ::testing::Test {
protected:
    void TearDown() override {
        // With the delegates gone first, cancelling the remaining touches reaches no probe. That
        // matters because an inside hook may refer to local variables of a test body that has
        // already ended.
        dispatcher->removeAllDelegates();
        dispatcher->cancelAllTouches();
        for (Probe* p : probes) p->release();
        PoolManager::drainBottom();
    }
    Probe* probe(const std::string& name, bool claims = true) {
        // The reference from new is held by the list and given up in TearDown. The index follows
        // the order of creation, which the tests use to reach a probe without a variable.
        probes.push_back(new Probe(name, &journal, claims));
        return probes.back();
    }
    void tap(int id, float x, float y) {
        dispatcher->injectTouch(CCTOUCHBEGAN, id, x, y);
        dispatcher->injectTouch(CCTOUCHENDED, id, x, y);
    }
    CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    Journal journal;
    std::vector<Probe*> probes;
};

TEST_F(TouchDispatcherTest, LowerPrioritiesFirstThenTheMostRecentlyRegistered) {
    // None of the targeted probes claims the touch, so began travels through all of them. Of the
    // two with priority 0, the one added later is called first.
    dispatcher->addTargetedDelegate(probe("p0a", false), 0, false);
    dispatcher->addTargetedDelegate(probe("p5", false), 5, false);
    dispatcher->addTargetedDelegate(probe("p0b", false), 0, false);
    dispatcher->addTargetedDelegate(probe("m3", false), -3, false);
    dispatcher->addStandardDelegate(probe("std-1"), -100);  // standard ones come after all targeted
    dispatcher->injectTouch(CCTOUCHBEGAN, 1, 0, 0);
    EXPECT_EQ((Journal{"m3:began:1", "p0b:began:1", "p0a:began:1", "p5:began:1", "std-1:Began:1"}), journal);
    // Nobody claimed: later phases reach only the standard delegate.
    journal.clear();
    dispatcher->injectTouch(CCTOUCHMOVED, 1, 1, 1);
    dispatcher->injectTouch(CCTOUCHENDED, 1, 2, 2);
    EXPECT_EQ((Journal{"std-1:Moved:1", "std-1:Ended:1"}), journal);
}

TEST_F(TouchDispatcherTest, SwallowingHidesTheTouchAndClaimsAreFollowed) {
    Probe* top = probe("top");
    Probe* under = probe("under");
    // Added first but with the highest number, so it comes last. The swallower at 5 takes the
    // touch before it gets here, and the standard delegate does not see it either.
    dispatcher->addTargetedDelegate(under, 10, true);
    dispatcher->addTargetedDelegate(top, 0, false);     // claims, does not swallow
    dispatcher->addTargetedDelegate(probe("swallower"), 5, true);
    dispatcher->addStandardDelegate(probe("std"), 0);
    dispatcher->injectTouch(CCTOUCHBEGAN, 4, 10, 20);
    dispatcher->injectTouch(CCTOUCHMOVED, 4, 11, 25);
    EXPECT_EQ((Journal{"top:began:4", "swallower:began:4", "top:moved:4", "swallower:moved:4"}), journal);
    EXPECT_EQ(CCPoint(11, 25), top->lastLocation);
    // After a single move the previous location and the start location are both the point of
    // began.
    EXPECT_EQ(CCPoint(10, 20), top->lastPrevious);
    EXPECT_EQ(CCPoint(10, 20), top->lastStart);

    // A second finger is dispatched on its own; the claimers get their own.
    journal.clear();
    // Index 2 is the third probe created. Its removal also ends its hold on touch 4, which is
    // still down.
    dispatcher->removeDelegate(probes[2]);  // the swallower
    dispatcher->injectTouch(CCTOUCHBEGAN, 9, 0, 0);
    // The two touches part ways in one batch: touch 9 was swallowed by "under" and stays hidden
    // from the standard delegate, while touch 4 is now held only by "top", which does not swallow.
    dispatcher->injectTouches(CCTOUCHENDED, {{4, 12, 26}, {9, 1, 1}});
    // Touch 4 is no longer swallowed by anyone: the standard delegate sees it.
    EXPECT_EQ((Journal{"top:began:9", "under:began:9", "top:ended:4", "top:ended:9", "under:ended:9", "std:Ended:4"}),
              journal);
    EXPECT_TRUE(dispatcher->activeTouchIds().empty());
}

TEST_F(TouchDispatcherTest, StandardDelegatesGetTheUnswallowedTouchesAsOneSet) {
    dispatcher->addTargetedDelegate(probe("grab"), 0, true);
    dispatcher->addStandardDelegate(probe("all"), 0);
    // The grabber claims touch 1 (first began) but is removed before touch 2.
    dispatcher->injectTouch(CCTOUCHBEGAN, 1, 0, 0);
    dispatcher->removeDelegate(probes[0]);
    dispatcher->injectTouch(CCTOUCHBEGAN, 2, 0, 0);
    // Neither touch is held any more, so both arrive in one call, recorded as "12". The standard
    // delegate thus gets a move for touch 1 although it never saw that touch begin.
    dispatcher->injectTouches(CCTOUCHMOVED, {{1, 1, 1}, {2, 2, 2}});
    EXPECT_EQ((Journal{"grab:began:1", "all:Began:2", "all:Moved:12"}), journal);
}

TEST_F(TouchDispatcherTest, PriorityChangeTakesEffectAtOnceAndKeepsClaims) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    dispatcher->addTargetedDelegate(a, 0, true);
    dispatcher->addTargetedDelegate(b, 1, true);
    dispatcher->injectTouch(CCTOUCHBEGAN, 1, 0, 0);  // a claims and swallows
    // This moves b from behind a (1 against 0) to the front (-1 against 0). A claim is made at
    // began, so only new touches follow the new order: b swallows touch 2, and touch 1 stays with
    // a.
    dispatcher->setPriority(-1, b);
    EXPECT_EQ(-1, dispatcher->getPriority(b));
    dispatcher->injectTouch(CCTOUCHBEGAN, 2, 0, 0);  // b is first now
    dispatcher->injectTouch(CCTOUCHMOVED, 1, 5, 5);  // still a's
    EXPECT_EQ((Journal{"a:began:1", "b:began:2", "a:moved:1"}), journal);
    // Registering again updates in place (the claim stays).
    journal.clear();
    // The second registration changes priority and swallowing without adding an entry, so the
    // count below is still 2.
    dispatcher->addTargetedDelegate(a, -5, false);
    dispatcher->injectTouch(CCTOUCHENDED, 1, 5, 5);
    EXPECT_EQ((Journal{"a:ended:1"}), journal);
    EXPECT_EQ(2u, dispatcher->delegateCount());
}

TEST_F(TouchDispatcherTest, RegistrationChangesDuringDispatch) {
    Probe* first = probe("first");
    Probe* second = probe("second");
    Probe* late = probe("late");
    dispatcher->addTargetedDelegate(first, 0, false);
    dispatcher->addTargetedDelegate(second, 1, false);
    // first removes second and adds late during began.
    first->inside = [&](const std::string& phase) {
        if (phase != "began") return;
        dispatcher->removeDelegate(second);
        dispatcher->addTargetedDelegate(late, -1, false);
    };
    dispatcher->injectTouch(CCTOUCHBEGAN, 1, 0, 0);
    EXPECT_EQ((Journal{"first:began:1"}), journal);  // second removed at once; late from the next touch
    dispatcher->injectTouch(CCTOUCHMOVED, 1, 0, 0);
    dispatcher->injectTouch(CCTOUCHBEGAN, 2, 0, 0);
    EXPECT_EQ((Journal{"first:began:1", "first:moved:1", "late:began:2", "first:began:2"}), journal);

    // A delegate that removes itself at touch end gets nothing more.
    journal.clear();
    // By now "first" holds both touches. Removing itself at the end of touch 1 gives up touch 2 as
    // well, so only "late" hears that one end.
    first->inside = [&](const std::string& phase) {
        if (phase == "ended") dispatcher->removeDelegate(first);
    };
    dispatcher->injectTouch(CCTOUCHENDED, 1, 0, 0);
    dispatcher->injectTouch(CCTOUCHENDED, 2, 0, 0);
    EXPECT_EQ((Journal{"first:ended:1", "late:ended:2"}), journal);
}

TEST_F(TouchDispatcherTest, InjectionEdgeCases) {
    LogCapture::start();
    LogCapture::setEcho(false);
    dispatcher->addTargetedDelegate(probe("p"), 0, true);
    // A move for an id that is not down is logged and dropped; the journal compared below has no
    // entry for it.
    dispatcher->injectTouch(CCTOUCHMOVED, 3, 0, 0);  // never began
    EXPECT_TRUE(LogCapture::contains("no touch 3 is down"));
    dispatcher->injectTouch(CCTOUCHBEGAN, 3, 0, 0);
    // The delegate gets a cancel for the old touch before the new began, so each began it has seen
    // is closed before the next one with the same id.
    dispatcher->injectTouch(CCTOUCHBEGAN, 3, 9, 9);  // began again: the stale one is cancelled
    EXPECT_TRUE(LogCapture::contains("touch 3 began again"));
    EXPECT_EQ((Journal{"p:began:3", "p:cancelled:3", "p:began:3"}), journal);
    EXPECT_EQ(std::vector<int>{3}, dispatcher->activeTouchIds());
    dispatcher->cancelAllTouches();
    EXPECT_EQ("p:cancelled:3", journal.back());
    EXPECT_TRUE(dispatcher->activeTouchIds().empty());
    // Dispatch switched off: nothing is delivered.
    dispatcher->setDispatchEvents(false);
    tap(5, 0, 0);
    dispatcher->setDispatchEvents(true);
    EXPECT_EQ(4u, journal.size());
    LogCapture::stop();

    // A delegate destroyed while registered leaves the dispatcher.
    Probe* shortLived = new Probe("short", &journal);
    dispatcher->addTargetedDelegate(shortLived, 0, false);
    EXPECT_EQ(2u, dispatcher->delegateCount());
    shortLived->release();
    EXPECT_EQ(1u, dispatcher->delegateCount());
    // A leftover entry for the destroyed probe would be called by this tap.
    tap(6, 0, 0);
}

}  // namespace
