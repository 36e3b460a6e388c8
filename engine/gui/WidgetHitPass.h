#pragma once
// One search of a widget tree for the widgets under a point (TouchGroup's
// touch search). While a pass is open on a thread, Widget::hitTest and
// Widget::containsWorldPoint on that thread take the world transforms and
// the clipping verdicts of the tested widgets' parents from the pass, which
// works each parent out once instead of walking to the root for every
// widget. The tree must not change while a pass is open (the search only
// reads it); passes do not nest.
namespace engine {

class WidgetHitPass {
public:
    WidgetHitPass();
    ~WidgetHitPass();
    WidgetHitPass(const WidgetHitPass&) = delete;
    WidgetHitPass& operator=(const WidgetHitPass&) = delete;

private:
    bool m_opened = false;
};

}  // namespace engine
