#pragma once
// The application base. A game derives from it; the host creates the one
// instance and calls run(), which reports the launch to the game and hands
// control back: the host then drives the frames (CCDirector::mainLoop).
namespace engine {

class CCApplication {
public:
    CCApplication();
    virtual ~CCApplication();

    // The live instance (set by the constructor, cleared by the destructor).
    static CCApplication* sharedApplication();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // First call: applicationDidFinishLaunching(); returns 0 when it reports
    // success, 1 otherwise. Later calls do nothing and return 0.
    int run();
    bool hasLaunched() const { return m_launched; }

    // Forwards to the director.
    void setAnimationInterval(double interval);

    CCApplication(const CCApplication&) = delete;
    CCApplication& operator=(const CCApplication&) = delete;

private:
    bool m_launched = false;
};

}  // namespace engine
