/*
 * Creates and copies layout parameters. The non-virtual clone() drives the copying: the virtual
 * createCloneInstance supplies a default object of the source's own kind, then copyProperties
 * fills it. Each override of copyProperties runs the base version first, so the margin is copied
 * whatever the model's kind.
 */
#include "engine/gui/LayoutParameter.h"

namespace engine {

LayoutParameter* LayoutParameter::create() {
    LayoutParameter* p = new LayoutParameter();
    return autoreleasedIf(p, true);
}

LayoutParameter* LayoutParameter::clone() {
    LayoutParameter* p = createCloneInstance();
    if (p) p->copyProperties(this);
    return p;
}

LayoutParameter* LayoutParameter::createCloneInstance() { return LayoutParameter::create(); }

void LayoutParameter::copyProperties(LayoutParameter* model) {
    if (model) m_margin = model->m_margin;
}

LinearLayoutParameter* LinearLayoutParameter::create() {
    LinearLayoutParameter* p = new LinearLayoutParameter();
    return autoreleasedIf(p, true);
}

LayoutParameter* LinearLayoutParameter::createCloneInstance() { return LinearLayoutParameter::create(); }

void LinearLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    // The cast fails for a null model or one of another kind, so copying from a relative parameter
    // takes its margin and leaves the gravity unchanged.
    if (LinearLayoutParameter* p = dynamic_cast<LinearLayoutParameter*>(model)) m_gravity = p->m_gravity;
}

RelativeLayoutParameter* RelativeLayoutParameter::create() {
    RelativeLayoutParameter* p = new RelativeLayoutParameter();
    return autoreleasedIf(p, true);
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance() { return RelativeLayoutParameter::create(); }

void RelativeLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    if (RelativeLayoutParameter* p = dynamic_cast<RelativeLayoutParameter*>(model)) {
        m_align = p->m_align;
        // Both names are copied as they are, so a clone answers to the same relative name as its
        // source until it is renamed.
        m_relativeWidgetName = p->m_relativeWidgetName;
        m_relativeLayoutName = p->m_relativeLayoutName;
    }
}

}  // namespace engine
