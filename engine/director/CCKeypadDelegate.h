#pragma once
// The key-pad delegate role: the platform's back and menu keys. A delegate
// that dies while registered removes itself from the dispatcher.
namespace engine {

class CCKeypadDelegate {
public:
    virtual ~CCKeypadDelegate();
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}

private:
    friend class CCKeypadDispatcher;
    bool m_keypadRegistered = false;
};

}  // namespace engine
