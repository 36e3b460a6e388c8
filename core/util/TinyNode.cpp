/*
 * Keeps a node's children in an array and mirrors their order in sibling and parent links, with
 * attributes in a dictionary keyed by name. Outside callers add through a checked path that ends
 * in the same append step the tree copies use directly. Appending and removing change array and
 * links together, so both must stay in step for sibling walks and index lookups to agree.
 */
#include "core/util/TinyNode.h"

#include <cmath>

#include "core/util/TinyAttribute.h"
#include "core/util/TinyElement.h"
#include "engine/base/CCArray.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCLog.h"

using engine::CCArray;
using engine::CCDictionary;

TinyNode::TinyNode() : m_children(new CCArray()), m_attributes(new CCDictionary()) {}

TinyNode::~TinyNode() {
    // Children that outlive this node (someone else retains them) must not
    // keep links to siblings that die with the array.
    for (engine::CCObject* o : *m_children) {
        TinyElement* child = static_cast<TinyElement*>(o);
        child->m_parent = nullptr;
        child->m_prev = nullptr;
        child->m_next = nullptr;
    }
    // Released only after the links are cleared, since this may destroy the children the loop has
    // just visited.
    m_children->release();
    m_attributes->release();
}

void TinyNode::addNode(TinyNode* node) {
    if (!node) return;
    TinyElement* element = dynamic_cast<TinyElement*>(node);
    if (!element) {
        engine::log("TinyNode: only elements can be added as children");
        return;
    }
    if (node->m_parent) {
        engine::log("TinyNode: node '%s' already has a parent; remove it there first", node->nodeName());
        return;
    }
    // The walk starts at this node itself, so adding a node to itself is refused at the first
    // step. Without the check a parentless root could be hung below its own descendant, closing a
    // cycle.
    for (const TinyNode* p = this; p; p = p->m_parent) {
        if (p == node) {
            engine::log("TinyNode: node '%s' cannot be added below itself", node->nodeName());
            return;
        }
    }
    appendElement(element);
}

void TinyNode::appendElement(TinyElement* element) {
    // Read before the element goes into the array; afterwards the last child would be the element
    // itself and it would link to itself.
    TinyElement* previous = lastElement();
    m_children->addObject(element);
    element->m_parent = this;
    element->m_prev = previous;
    element->m_next = nullptr;
    if (previous) previous->m_next = element;
}

void TinyNode::delNode(TinyNode* node) {
    if (!node || node->m_parent != this) return;
    unsigned index = m_children->indexOfObject(node);
    if (index == UINT_MAX) return;
    TinyElement* element = static_cast<TinyElement*>(node);
    TinyElement* previous = index > 0 ? static_cast<TinyElement*>(m_children->objectAtIndex(index - 1)) : nullptr;
    // For the last child this asks one past the end and relies on getting null back. With children
    // A, B, C, removing B (index 1) finds A and C and links them to each other.
    TinyElement* next = static_cast<TinyElement*>(m_children->objectAtIndex(index + 1));
    if (previous) previous->m_next = next;
    if (next) next->m_prev = previous;
    element->m_prev = nullptr;
    element->m_next = nullptr;
    element->m_parent = nullptr;
    m_children->removeObjectAtIndex(index);  // may destroy the node: last use
}

void TinyNode::addAttribute(TinyAttribute* attribute) {
    if (!attribute) return;
    m_attributes->setObject(attribute, attribute->name());
}

unsigned TinyNode::elementCount() const { return m_children->count(); }

TinyElement* TinyNode::elementByIndex(int index) const {
    // Checked before the cast, which would turn -1 into a huge unsigned index.
    if (index < 0) return nullptr;
    return static_cast<TinyElement*>(m_children->objectAtIndex(static_cast<unsigned>(index)));
}

// The range is tested on the double because converting an out-of-range value to unsigned is
// undefined. With three children, 2.0 gives the third one, while 2.5 and 3.0 give null.
TinyElement* TinyNode::elementByScriptIndex(double index) const {
    // !(index >= 0) also catches NaN.
    if (!(index >= 0) || index != std::floor(index) || index >= static_cast<double>(m_children->count()))
        return nullptr;
    return static_cast<TinyElement*>(m_children->objectAtIndex(static_cast<unsigned>(index)));
}

TinyElement* TinyNode::firstElement() const { return static_cast<TinyElement*>(m_children->objectAtIndex(0)); }

TinyElement* TinyNode::lastElement() const { return static_cast<TinyElement*>(m_children->lastObject()); }

unsigned TinyNode::attributeCount() const { return m_attributes->count(); }

TinyAttribute* TinyNode::attributeNamed(const char* name) const {
    if (!name) return nullptr;
    return static_cast<TinyAttribute*>(m_attributes->objectForKey(std::string(name)));
}
