#pragma once
// Hands the back and menu keys to every registered key-pad delegate, in the
// order registered. Registration and removal during a dispatch are safe (a
// snapshot is walked; a removed delegate gets no call; engine-object
// delegates are retained while called). The director owns the one
// dispatcher (CCDirector::getKeypadDispatcher()).
#include <cstddef>
#include <vector>

namespace engine {

class CCKeypadDelegate;

enum CCKeypadMSGType { kTypeBackClicked = 1, kTypeMenuClicked = 2 };

class CCKeypadDispatcher {
public:
    void addDelegate(CCKeypadDelegate* delegate);
    void removeDelegate(CCKeypadDelegate* delegate);
    bool isRegistered(CCKeypadDelegate* delegate) const;
    size_t delegateCount() const { return m_delegates.size(); }
    // False when the message type is unknown.
    bool dispatchKeypadMSG(CCKeypadMSGType type);

private:
    std::vector<CCKeypadDelegate*> m_delegates;
};

}  // namespace engine
