#pragma once
// Layout parameters: what a widget tells its panel about its own placement.
// A widget keeps at most one parameter of each kind (LayoutParameterType),
// retained; a linear panel reads the linear one, a relative panel the
// relative one, an absolute panel none.
//
// Margins are in points: left, top, right and bottom, each the space kept
// free on that side of the widget.
//
// LinearLayoutParameter: gravity across the layout's axis (a vertical
// layout honours LEFT, RIGHT and CENTER_HORIZONTAL, a horizontal one TOP,
// BOTTOM and CENTER_VERTICAL; NONE and the other axis' values keep the
// default: left in a vertical layout, top in a horizontal one) and a margin.
//
// RelativeLayoutParameter: an alignment (RelativeAlign), the widget's own
// relative name (by which siblings refer to it), the relative name of the
// sibling it is placed beside (for the LOCATION_* alignments), and a margin.
//
// Main thread only.
#include <string>

#include "engine/base/CCObject.h"
#include "engine/gui/GuiConstants.h"

namespace engine {

struct Margin {
    float left = 0, top = 0, right = 0, bottom = 0;
    Margin() = default;
    Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    bool equals(const Margin& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class LayoutParameter : public CCObject {
public:
    // Autoreleased; kind LAYOUT_PARAMETER_NONE.
    static LayoutParameter* create();

    void setMargin(const Margin& margin) { m_margin = margin; }
    const Margin& getMargin() const { return m_margin; }
    LayoutParameterType getLayoutType() const { return m_layoutParameterType; }

    // A new autoreleased parameter of the same kind with the same settings.
    LayoutParameter* clone();
    // A new autoreleased parameter of this kind with default settings.
    virtual LayoutParameter* createCloneInstance();
    // Takes over the settings of a parameter of the same kind (the margin of
    // any kind).
    virtual void copyProperties(LayoutParameter* model);

protected:
    LayoutParameter() = default;
    Margin m_margin;
    LayoutParameterType m_layoutParameterType = LAYOUT_PARAMETER_NONE;
};

class LinearLayoutParameter : public LayoutParameter {
public:
    static LinearLayoutParameter* create();

    void setGravity(LinearGravity gravity) { m_gravity = gravity; }
    LinearGravity getGravity() const { return m_gravity; }

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

protected:
    LinearLayoutParameter() { m_layoutParameterType = LAYOUT_PARAMETER_LINEAR; }
    LinearGravity m_gravity = LINEAR_GRAVITY_NONE;
};

class RelativeLayoutParameter : public LayoutParameter {
public:
    static RelativeLayoutParameter* create();

    void setAlign(RelativeAlign align) { m_align = align; }
    RelativeAlign getAlign() const { return m_align; }
    // The sibling this widget is placed beside (its relative name).
    void setRelativeToWidgetName(const char* name) { m_relativeWidgetName = name ? name : ""; }
    const char* getRelativeToWidgetName() const { return m_relativeWidgetName.c_str(); }
    // This widget's own name for its siblings' parameters.
    void setRelativeName(const char* name) { m_relativeLayoutName = name ? name : ""; }
    const char* getRelativeName() const { return m_relativeLayoutName.c_str(); }

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

protected:
    RelativeLayoutParameter() { m_layoutParameterType = LAYOUT_PARAMETER_RELATIVE; }
    RelativeAlign m_align = RELATIVE_ALIGN_NONE;
    std::string m_relativeWidgetName;
    std::string m_relativeLayoutName;
};

}  // namespace engine
