/*
 * Drives the shared keyboard dispatcher with delegates that write what they hear into one journal,
 * then compares that journal with the expected order of names and phases. A delegate joins the
 * dispatcher when it is constructed and leaves when it is destroyed, so the scope of a local
 * variable decides who is listening. A hook run inside a callback lets the tests remove, add or
 * delete delegates, start a second dispatch or close the keyboard while a dispatch is still under
 * way. The dispatcher outlives the tests, so the fixture closes the keyboard and resets its frame
 * after each one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/director/CCIMEDispatcher.h"

using engine::CCIMEDelegate;
using engine::CCIMEDispatcher;
using engine::CCIMEKeyboardNotificationInfo;
using engine::CCRect;

namespace {

typedef CCIMEDispatcher::Notification Kind;

const char* kindName(Kind k) {
    switch (k) {
        case Kind::WillShow: return "willShow";
        case Kind::DidShow: return "didShow";
        case Kind::WillHide: return "willHide";
        case Kind::DidHide: return "didHide";
    }
    // Reached for a value outside the four kinds; it shows up as "?" in a failed comparison
    // instead of running off the end of the function.
    return "?";
}

// One journal entry. The info is stored as a copy, so it can be checked after the dispatch that
// passed it by reference has returned.
struct Heard {
    std::string who;
    Kind kind;
    CCIMEKeyboardNotificationInfo info;
};

// Records every notification in a shared journal; an optional action runs
// after recording (to remove, add or delete delegates mid-dispatch).
class Recorder : public CCIMEDelegate {
public:
    Recorder(std::string name, std::vector<Heard>* journal) : m_name(std::move(name)), m_journal(journal) {}
    std::function<void(Kind)> action;

    void keyboardWillShow(const CCIMEKeyboardNotificationInfo& i) override { heard(Kind::WillShow, i); }
    void keyboardDidShow(const CCIMEKeyboardNotificationInfo& i) override { heard(Kind::DidShow, i); }
    void keyboardWillHide(const CCIMEKeyboardNotificationInfo& i) override { heard(Kind::WillHide, i); }
    void keyboardDidHide(const CCIMEKeyboardNotificationInfo& i) override { heard(Kind::DidHide, i); }

private:
    // The entry is written before the action runs, so whatever the action triggers lands after it
    // in the journal. NestedDispatchDeliversInnerNotificationsFirst depends on that order.
    void heard(Kind k, const CCIMEKeyboardNotificationInfo& i) {
        m_journal->push_back(Heard{m_name, k, i});
        if (action) action(k);  // may delete this object: nothing after it
    }
    std::string m_name;
    std::vector<Heard>* m_journal;
};

// Flattens the journal to strings such as "a:willShow", so one vector comparison checks the
// delegates, the phases, their order and the absence of extra calls.
std::vector<std::string> names(const std::vector<Heard>& journal) {
    std::vector<std::string> out;
    for (const Heard& h : journal) out.push_back(h.who + ":" + kindName(h.kind));
    return out;
}

bool sameRect(const CCRect& a, const CCRect& b) { return a.equals(b); }

class IMEDispatcherTest : public ::testing::Test {
protected:
    CCIMEDispatcher* d = CCIMEDispatcher::sharedDispatcher();
    std::vector<Heard> journal;
    // The recorders are locals of the test bodies and are gone by now, so the hide notifications
    // this may post reach none of them. Without the reset, a keyboard left open would turn the
    // next test's openKeyboard into a no-op.
    void TearDown() override {
        d->closeKeyboard();
        d->setKeyboardFrame(CCRect());
    }
};

}  // namespace

TEST_F(IMEDispatcherTest, DelegatesJoinAtCreationAndLeaveAtDestruction) {
    // A baseline rather than zero, because the dispatcher is shared and this test does not own
    // everything that may be registered with it.
    size_t before = d->delegateCount();
    {
        Recorder a("a", &journal);
        EXPECT_TRUE(d->hasDelegate(&a));
        EXPECT_EQ(before + 1, d->delegateCount());
        d->addDelegate(&a);  // already registered: ignored, so one call per notification
        // A null delegate is ignored as well: the count below stays at one above the baseline.
        d->addDelegate(nullptr);
        EXPECT_EQ(before + 1, d->delegateCount());
        d->dispatchKeyboardWillShow(CCIMEKeyboardNotificationInfo());
        EXPECT_EQ(1u, journal.size());
    }
    EXPECT_EQ(before, d->delegateCount());
    d->dispatchKeyboardWillShow(CCIMEKeyboardNotificationInfo());  // a is gone: nobody to call
    EXPECT_EQ(1u, journal.size());
}

TEST_F(IMEDispatcherTest, EveryNotificationReachesEveryDelegateInOrderWithItsFrames) {
    Recorder a("a", &journal), b("b", &journal), c("c", &journal);
    CCIMEKeyboardNotificationInfo info;
    // The keyboard is 310.5 high and starts at y -310.5, so its top edge touches the bottom of the
    // screen; it ends with its lower edge at y 0.
    info.begin = CCRect(0, -310.5f, 720, 310.5f);
    info.end = CCRect(0, 0, 720, 310.5f);
    info.duration = 0.3f;
    // One dispatch finishes with all three delegates before the next kind starts, so the twelve
    // entries are grouped by kind and, within a kind, in order of creation.
    for (Kind k : {Kind::WillShow, Kind::DidShow, Kind::WillHide, Kind::DidHide}) d->dispatch(k, info);
    EXPECT_EQ((std::vector<std::string>{"a:willShow", "b:willShow", "c:willShow", "a:didShow", "b:didShow",
                                        "c:didShow", "a:willHide", "b:willHide", "c:willHide", "a:didHide",
                                        "b:didHide", "c:didHide"}),
              names(journal));
    for (const Heard& h : journal) {
        EXPECT_TRUE(sameRect(info.begin, h.info.begin));
        EXPECT_TRUE(sameRect(info.end, h.info.end));
        EXPECT_FLOAT_EQ(0.3f, h.info.duration);
    }
    // Removed and re-added: now last.
    d->removeDelegate(&a);
    d->removeDelegate(&a);  // unknown now: ignored
    d->addDelegate(&a);
    journal.clear();
    d->dispatchKeyboardDidHide(info);
    EXPECT_EQ((std::vector<std::string>{"b:didHide", "c:didHide", "a:didHide"}), names(journal));
}

TEST_F(IMEDispatcherTest, ChangesDuringADispatch) {
    typedef std::unique_ptr<Recorder> Ptr;
    // Runs inside a's will show; the delegates are a, b and c in that order
    // (the change may delete b or c, or fill in `added`).
    typedef std::function<void(Ptr& a, Ptr& b, Ptr& c, Ptr& added, std::vector<Heard>* journal)> Change;
    // firstDispatch is what is heard while the change happens, secondDispatch what is heard in the
    // following dispatch, when the change has settled.
    struct Case {
        const char* what;
        Change change;
        std::vector<std::string> firstDispatch;
        std::vector<std::string> secondDispatch;
    };
    // A local copy of the fixture's pointer, so the lambdas in the table can capture it by value
    // instead of capturing the fixture itself.
    CCIMEDispatcher* disp = d;
    const Case cases[] = {
        {"a removes b", [disp](Ptr&, Ptr& b, Ptr&, Ptr&, std::vector<Heard>*) { disp->removeDelegate(b.get()); },
         {"a:willShow", "c:willShow"}, {"a:willShow", "c:willShow"}},
        {"a deletes b and c", [](Ptr&, Ptr& b, Ptr& c, Ptr&, std::vector<Heard>*) { b.reset(); c.reset(); },
         {"a:willShow"}, {"a:willShow"}},
        {"a adds a delegate",
         [](Ptr&, Ptr&, Ptr&, Ptr& added, std::vector<Heard>* j) {
             // Ownership goes to the case's own pointer, which keeps the new delegate alive for
             // the second dispatch. It is registered from here on but is not called in the
             // dispatch already running.
             if (!added) added.reset(new Recorder("n", j));
         },
         {"a:willShow", "b:willShow", "c:willShow"}, {"a:willShow", "b:willShow", "c:willShow", "n:willShow"}},
        {"a removes itself", [disp](Ptr& a, Ptr&, Ptr&, Ptr&, std::vector<Heard>*) { disp->removeDelegate(a.get()); },
         {"a:willShow", "b:willShow", "c:willShow"}, {"b:willShow", "c:willShow"}},
        {"a removes c and re-adds it", [disp](Ptr&, Ptr&, Ptr& c, Ptr&, std::vector<Heard>*) {
             // c is still waiting for its turn when a does this, so it misses the current dispatch
             // although it is registered again by the time its turn would come.
             disp->removeDelegate(c.get());
             disp->addDelegate(c.get());
         },
         // The re-added c is a new registration: it hears the next one.
         {"a:willShow", "b:willShow"}, {"a:willShow", "b:willShow", "c:willShow"}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        journal.clear();
        size_t before = d->delegateCount();
        Ptr a(new Recorder("a", &journal));
        Ptr b(new Recorder("b", &journal));
        Ptr c(new Recorder("c", &journal));
        Ptr added;
        std::vector<Heard>* j = &journal;
        const Change& change = cs.change;
        bool once = false;
        a->action = [&](Kind) {
            // a hears the second dispatch too in most cases. Without this guard the change would
            // run again; in the last case c would be removed and re-added once more and miss the
            // second dispatch as well.
            if (once) return;
            once = true;
            change(a, b, c, added, j);
        };
        d->dispatchKeyboardWillShow(CCIMEKeyboardNotificationInfo());
        EXPECT_EQ(cs.firstDispatch, names(journal));
        journal.clear();
        d->dispatchKeyboardWillShow(CCIMEKeyboardNotificationInfo());
        EXPECT_EQ(cs.secondDispatch, names(journal));
        // The pointers were captured by reference, so one that the change already emptied is null
        // here and its reset does nothing. All must go before the count is compared with the
        // baseline.
        a.reset();
        b.reset();
        c.reset();
        added.reset();
        EXPECT_EQ(before, d->delegateCount());
    }
}

TEST_F(IMEDispatcherTest, ADelegateMayDeleteItselfAndLaterOnesStillHear) {
    // Allocated with new and held by a plain pointer because its own action deletes it; an owning
    // pointer or a local would destroy it a second time.
    Recorder* a = new Recorder("a", &journal);
    Recorder b("b", &journal);
    a->action = [a](Kind) { delete a; };
    d->dispatchKeyboardDidShow(CCIMEKeyboardNotificationInfo());
    d->dispatchKeyboardDidShow(CCIMEKeyboardNotificationInfo());
    // a is heard once, in the dispatch that deletes it. b follows in that same dispatch and is
    // alone in the second.
    EXPECT_EQ((std::vector<std::string>{"a:didShow", "b:didShow", "b:didShow"}), names(journal));
}

TEST_F(IMEDispatcherTest, NestedDispatchDeliversInnerNotificationsFirst) {
    Recorder a("a", &journal), b("b", &journal);
    bool nested = false;
    a.action = [&](Kind k) {
        if (k == Kind::WillShow && !nested) {
            nested = true;
            d->dispatchKeyboardWillHide(CCIMEKeyboardNotificationInfo());
        }
    };
    d->dispatchKeyboardWillShow(CCIMEKeyboardNotificationInfo());
    // a records willShow, and its action sends willHide to both a and b before returning. The
    // outer dispatch then resumes with b, which therefore hears the hide before the show.
    EXPECT_EQ((std::vector<std::string>{"a:willShow", "a:willHide", "b:willHide", "b:willShow"}), names(journal));
}

TEST_F(IMEDispatcherTest, OpeningAndClosingTheKeyboardPostsBothPhasesOnce) {
    Recorder a("a", &journal);
    const CCRect frame(0, 0, 960, 320.75f);
    d->setKeyboardFrame(frame);
    EXPECT_FALSE(d->isKeyboardOpen());
    d->closeKeyboard();  // closed already: nothing
    d->openKeyboard();
    EXPECT_TRUE(d->isKeyboardOpen());
    d->openKeyboard();  // open already: nothing
    d->closeKeyboard();
    EXPECT_FALSE(d->isKeyboardOpen());
    // An assertion that stops the test on failure, because the loops below index entries 0 to 3.
    ASSERT_EQ((std::vector<std::string>{"a:willShow", "a:didShow", "a:willHide", "a:didHide"}), names(journal));
    // The frame moved down by its own height: y goes from 0 to -320.75 and the size stays the
    // same.
    const CCRect below(0, -320.75f, 960, 320.75f);
    for (int i = 0; i < 2; ++i) {  // showing: from below the screen to the frame
        EXPECT_TRUE(sameRect(below, journal[i].info.begin));
        EXPECT_TRUE(sameRect(frame, journal[i].info.end));
    }
    for (int i = 2; i < 4; ++i) {  // hiding: back down, same size
        EXPECT_TRUE(sameRect(frame, journal[i].info.begin));
        EXPECT_TRUE(sameRect(below, journal[i].info.end));
    }
    for (const Heard& h : journal) EXPECT_FLOAT_EQ(CCIMEDispatcher::kAnimationDuration, h.info.duration);
}

TEST_F(IMEDispatcherTest, ClosingDuringWillShowCancelsDidShow) {
    Recorder a("a", &journal);
    a.action = [&](Kind k) {
        // This runs inside openKeyboard. The close posts both hide phases before it returns, and
        // the opening then finds the keyboard closed and leaves out didShow.
        if (k == Kind::WillShow) d->closeKeyboard();
    };
    d->openKeyboard();
    EXPECT_FALSE(d->isKeyboardOpen());
    EXPECT_EQ((std::vector<std::string>{"a:willShow", "a:willHide", "a:didHide"}), names(journal));
}
