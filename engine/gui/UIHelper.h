#pragma once
// Searches of a widget tree (depth-first, the root itself first, then each
// widget child's subtree in child order; renderer and plain nodes are not
// searched). Null root or name gives null.
namespace engine {

class Widget;

class UIHelper {
public:
    // The UIHelper:... script form calls these through a shared instance.
    static UIHelper* instance();
    static Widget* seekWidgetByName(Widget* root, const char* name);
    static Widget* seekWidgetByTag(Widget* root, int tag);
    static Widget* seekActionWidgetByActionTag(Widget* root, int tag);
    // The first widget whose layout parameter is relative and carries the
    // relative name.
    static Widget* seekWidgetByRelativeName(Widget* root, const char* name);
};

}  // namespace engine
