#pragma once
// The widget library's constants. Scripts see each of them as a global
// number with the same name; the values are fixed (layouts and scripts in
// the field rely on them).
namespace engine {

// Touch family: the kind passed to touch listeners.
enum TouchEventType {
    TOUCH_EVENT_BEGAN = 0,
    TOUCH_EVENT_MOVED = 1,
    TOUCH_EVENT_ENDED = 2,
    TOUCH_EVENT_CANCELED = 3,
};

// Check-box family.
enum CheckBoxEventType {
    CHECKBOX_STATE_EVENT_SELECTED = 0,
    CHECKBOX_STATE_EVENT_UNSELECTED = 1,
};

// Slider family.
enum SliderEventType {
    SLIDER_PERCENTCHANGED = 0,
};

// Scroll-view family.
enum ScrollviewEventType {
    SCROLLVIEW_EVENT_SCROLL_TO_TOP = 0,
    SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM = 1,
    SCROLLVIEW_EVENT_SCROLL_TO_LEFT = 2,
    SCROLLVIEW_EVENT_SCROLL_TO_RIGHT = 3,
    SCROLLVIEW_EVENT_SCROLLING = 4,
    SCROLLVIEW_EVENT_BOUNCE_TOP = 5,
    SCROLLVIEW_EVENT_BOUNCE_BOTTOM = 6,
    SCROLLVIEW_EVENT_BOUNCE_LEFT = 7,
    SCROLLVIEW_EVENT_BOUNCE_RIGHT = 8,
};

// Page-view family.
enum PageViewEventType {
    PAGEVIEW_EVENT_TURNING = 0,
};

// Where a widget texture comes from: a file, or a sprite-frame name of the
// sprite-frame cache.
enum TextureResType {
    UI_TEX_TYPE_LOCAL = 0,
    UI_TEX_TYPE_PLIST = 1,
};

// Size: absolute points, or a fraction of the parent's size.
enum SizeType {
    SIZE_ABSOLUTE = 0,
    SIZE_PERCENT = 1,
};

// Position: absolute points in the parent, or a fraction of its size.
enum PositionType {
    POSITION_ABSOLUTE = 0,
    POSITION_PERCENT = 1,
};

// Brightness style (the press state a widget shows).
enum BrightStyle {
    BRIGHT_NONE = -1,
    BRIGHT_NORMAL = 0,
    BRIGHT_HIGHLIGHT = 1,
};

// How a panel places its widget children.
enum LayoutType {
    LAYOUT_ABSOLUTE = 0,
    LAYOUT_LINEAR_VERTICAL = 1,
    LAYOUT_LINEAR_HORIZONTAL = 2,
    LAYOUT_RELATIVE = 3,
};

// A panel's background fill.
enum LayoutBackGroundColorType {
    LAYOUT_COLOR_NONE = 0,
    LAYOUT_COLOR_SOLID = 1,
    LAYOUT_COLOR_GRADIENT = 2,
};

// How a clipping panel clips: a stencil or a scissor rectangle. The
// headless renderer clips both kinds to the panel's world rectangle.
enum LayoutClippingType {
    LAYOUT_CLIPPING_STENCIL = 0,
    LAYOUT_CLIPPING_SCISSOR = 1,
};

// The kinds of layout parameter a widget can carry (one of each).
enum LayoutParameterType {
    LAYOUT_PARAMETER_NONE = 0,
    LAYOUT_PARAMETER_LINEAR = 1,
    LAYOUT_PARAMETER_RELATIVE = 2,
};

// Placement of a child across the axis of a linear layout.
enum LinearGravity {
    LINEAR_GRAVITY_NONE = 0,
    LINEAR_GRAVITY_LEFT = 1,
    LINEAR_GRAVITY_TOP = 2,
    LINEAR_GRAVITY_RIGHT = 3,
    LINEAR_GRAVITY_BOTTOM = 4,
    LINEAR_GRAVITY_CENTER_VERTICAL = 5,
    LINEAR_GRAVITY_CENTER_HORIZONTAL = 6,
};

// Placement of a child in a relative layout: inside the parent, or beside
// a named sibling (its relative name).
enum RelativeAlign {
    RELATIVE_ALIGN_NONE = 0,
    RELATIVE_ALIGN_PARENT_TOP_LEFT = 1,
    RELATIVE_ALIGN_PARENT_TOP_CENTER_HORIZONTAL = 2,
    RELATIVE_ALIGN_PARENT_TOP_RIGHT = 3,
    RELATIVE_ALIGN_PARENT_LEFT_CENTER_VERTICAL = 4,
    RELATIVE_CENTER_IN_PARENT = 5,
    RELATIVE_ALIGN_PARENT_RIGHT_CENTER_VERTICAL = 6,
    RELATIVE_ALIGN_PARENT_LEFT_BOTTOM = 7,
    RELATIVE_ALIGN_PARENT_BOTTOM_CENTER_HORIZONTAL = 8,
    RELATIVE_ALIGN_PARENT_RIGHT_BOTTOM = 9,
    RELATIVE_LOCATION_ABOVE_LEFTALIGN = 10,
    RELATIVE_LOCATION_ABOVE_CENTER = 11,
    RELATIVE_LOCATION_ABOVE_RIGHTALIGN = 12,
    RELATIVE_LOCATION_LEFT_OF_TOPALIGN = 13,
    RELATIVE_LOCATION_LEFT_OF_CENTER = 14,
    RELATIVE_LOCATION_LEFT_OF_BOTTOMALIGN = 15,
    RELATIVE_LOCATION_RIGHT_OF_TOPALIGN = 16,
    RELATIVE_LOCATION_RIGHT_OF_CENTER = 17,
    RELATIVE_LOCATION_RIGHT_OF_BOTTOMALIGN = 18,
    RELATIVE_LOCATION_BELOW_LEFTALIGN = 19,
    RELATIVE_LOCATION_BELOW_CENTER = 20,
    RELATIVE_LOCATION_BELOW_RIGHTALIGN = 21,
};

// The child-touch hook's phases (Widget::checkChildInfo).
enum WidgetTouchPhase {
    WIDGET_TOUCH_PHASE_BEGAN = 0,
    WIDGET_TOUCH_PHASE_MOVED = 1,
    WIDGET_TOUCH_PHASE_ENDED = 2,
    WIDGET_TOUCH_PHASE_CANCELED = 3,
};

}  // namespace engine
