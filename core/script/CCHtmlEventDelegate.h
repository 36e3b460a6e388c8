#pragma once
// CCHtmlEventDelegate: what the HTML text widgets (CCHtmlTTF, CCHtmlView)
// tell about their text: onHtmlEvent(sender, event, data) with event
// kHtmlEventHref (0) and data the link's target when a link is clicked.
// Script-visible in UIInterface (no base) so scripts can call it on an
// object that implements it. The widgets themselves are registered as
// script types with their bases (CCSprite, CCScrollView) and wait for those
// engine classes; nothing calls a delegate until they land.
namespace engine {
class CCObject;
}

class CCHtmlEventDelegate {
public:
    virtual ~CCHtmlEventDelegate() {}
    virtual void onHtmlEvent(engine::CCObject* sender, int event, const char* data) = 0;
};
