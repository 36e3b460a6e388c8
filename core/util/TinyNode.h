#pragma once
// Base of the script-facing XML object model: a name, child elements in
// document order and attributes by name (a repeated name keeps the last
// attribute stored under it).
//
// The tree stays a tree: a node has at most one parent, and addNode refuses
// a node that already has one, the node itself, one of its ancestors and a
// document. Children are always elements, so every child has its previous
// and next sibling links; addNode and delNode keep those links in step with
// the children array, and a node that leaves the array (removed, or its
// parent destroyed) has its parent and sibling links cleared. No link ever
// points at a node that is not a live sibling.
//
// Main thread only, like every object scripts hold.
#include <string>

#include "engine/base/CCObject.h"

namespace engine {
class CCArray;
class CCDictionary;
}  // namespace engine

class TinyAttribute;
class TinyElement;

class TinyNode : public engine::CCObject {
public:
    ~TinyNode() override;

    // Appends a child element and links it after the previous last child.
    // Nothing for null; refused with a log line as described above.
    void addNode(TinyNode* node);
    // Removes a child, relinking its neighbours. Nothing for null or a node
    // that is not a child of this one. The array's reference is dropped, so
    // the caller retains the node first if it still needs it.
    void delNode(TinyNode* node);
    // Stores the attribute under its name (replacing one of the same name).
    // Nothing for null.
    void addAttribute(TinyAttribute* attribute);

    const char* nodeName() const { return m_name.c_str(); }
    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    unsigned elementCount() const;
    // Null when the index is outside the children.
    TinyElement* elementByIndex(int index) const;
    // The script form: a script number that is not a whole number in range
    // (negative, fractional, NaN, past the end) gives null.
    TinyElement* elementByScriptIndex(double index) const;
    TinyElement* firstElement() const;
    TinyElement* lastElement() const;
    TinyNode* parent() const { return m_parent; }

    unsigned attributeCount() const;
    // Null when missing.
    TinyAttribute* attributeNamed(const char* name) const;

protected:
    TinyNode();
    // Appends without the tree checks (the caller made the element itself).
    void appendElement(TinyElement* element);

private:
    std::string m_name;
    engine::CCArray* m_children;        // owned; elements only
    engine::CCDictionary* m_attributes;  // owned; name -> TinyAttribute
    TinyNode* m_parent = nullptr;        // not owned: the parent owns this node
};
