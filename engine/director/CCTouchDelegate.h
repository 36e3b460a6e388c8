#pragma once
// The touch-delegate role, mixed into the classes that take touches (every
// CCNode has it). Targeted delegates get one touch at a time: ccTouchBegan
// returns whether the delegate claims the touch, and only a claimed touch's
// moved, ended and cancelled reach it. Standard (all-at-once) delegates get
// the set of touches of each phase that no swallowing delegate took.
//
// A delegate that dies while registered is removed from the dispatcher by
// this base's destructor, so the dispatcher never holds a dangling delegate.
namespace engine {

class CCEvent;
class CCSet;
class CCTouch;

enum { kCCTouchesAllAtOnce = 0, kCCTouchesOneByOne = 1 };

class CCTouchDelegate {
public:
    virtual ~CCTouchDelegate();

    virtual bool ccTouchBegan(CCTouch* touch, CCEvent* event) { return false; }
    virtual void ccTouchMoved(CCTouch* touch, CCEvent* event) {}
    virtual void ccTouchEnded(CCTouch* touch, CCEvent* event) {}
    virtual void ccTouchCancelled(CCTouch* touch, CCEvent* event) {}

    virtual void ccTouchesBegan(CCSet* touches, CCEvent* event) {}
    virtual void ccTouchesMoved(CCSet* touches, CCEvent* event) {}
    virtual void ccTouchesEnded(CCSet* touches, CCEvent* event) {}
    virtual void ccTouchesCancelled(CCSet* touches, CCEvent* event) {}

private:
    friend class CCTouchDispatcher;
    int m_registrations = 0;  // entries in the dispatcher's lists
};

}  // namespace engine
