/*
 * Finds the first widget in a tree that meets a condition. Each public search puts its test into a
 * lambda and hands it to one shared template, which walks the tree with its own stack instead of
 * recursion. A null name is turned away before the walk, a null root inside it.
 */
#include "engine/gui/UIHelper.h"

#include <cstring>
#include <string>

#include "engine/gui/LayoutParameter.h"
#include "engine/gui/Widget.h"

namespace engine {

namespace {
// Depth-first, root first; bounded by the tree (no node is visited twice).
template <class Pred>
Widget* uiHelperSeek(Widget* root, const Pred& pred) {
    if (!root) return nullptr;
    std::vector<Widget*> stack{root};
    while (!stack.empty()) {
        Widget* w = stack.back();
        stack.pop_back();
        if (pred(w)) return w;
        std::vector<Widget*> children = w->getWidgetChildren();
        // Pushed in reverse so that the first child is popped next: for children A and B the stack
        // gets B, then A, and A's subtree is finished before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}
}  // namespace

UIHelper* UIHelper::instance() {
    static UIHelper helper;
    return &helper;
}

Widget* UIHelper::seekWidgetByName(Widget* root, const char* name) {
    if (!name) return nullptr;
    return uiHelperSeek(root, [name](Widget* w) { return std::strcmp(w->getName(), name) == 0; });
}

Widget* UIHelper::seekWidgetByTag(Widget* root, int tag) {
    return uiHelperSeek(root, [tag](Widget* w) { return w->getTag() == tag; });
}

Widget* UIHelper::seekActionWidgetByActionTag(Widget* root, int tag) {
    return uiHelperSeek(root, [tag](Widget* w) { return w->getActionTag() == tag; });
}

Widget* UIHelper::seekWidgetByRelativeName(Widget* root, const char* name) {
    if (!name) return nullptr;
    return uiHelperSeek(root, [name](Widget* w) {
        // The downcast holds because Widget files each parameter under the type it reports itself.
        auto* p = static_cast<RelativeLayoutParameter*>(w->getLayoutParameter(LAYOUT_PARAMETER_RELATIVE));
        return p && std::strcmp(p->getRelativeName(), name) == 0;
    });
}

}  // namespace engine
