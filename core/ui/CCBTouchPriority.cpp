/*
 * Spreads one touch priority over the layers below a node. The one-argument form looks up the
 * priority once, sets it on the node itself if that is a layer, then hands the same number to the
 * recursive form.
 */
#include "core/ui/CCBTouchPriority.h"

#include <vector>

#include "core/ui/CCBLayers.h"
#include "engine/scene/CCLayer.h"

using namespace engine;

int calcNodePriority(CCNode* node) {
    // The walk starts at the node itself, so a modal layer counts as its own nearest; view level 2
    // gives -148.
    for (CCNode* n = node; n; n = n->getParent())
        if (auto* modal = dynamic_cast<UIModelLayer*>(n)) return modalTouchPriority(modal->getViewLevel());
    return 0;
}

bool assignChildPriority(CCNode* node) {
    if (!node) return false;
    int priority = calcNodePriority(node);
    if (auto* layer = dynamic_cast<CCLayer*>(node)) layer->setTouchPriority(priority);
    return assignChildPriority(node, priority);
}

bool assignChildPriority(CCNode* node, int priority) {
    if (!node) return false;
    if (node->getChildrenCount() == 0) return true;
    // A snapshot: setting a priority never changes the tree, but stay bounded by the count.
    std::vector<CCNode*> children = node->getChildren();
    bool reachedLeaf = false;
    // A null child ends the walk.
    for (size_t i = 0; i < children.size() && children[i]; ++i) {
        CCNode* child = children[i];
        if (auto* layer = dynamic_cast<CCLayer*>(child)) layer->setTouchPriority(priority);
        if (!reachedLeaf) reachedLeaf = assignChildPriority(child, priority);
    }
    return reachedLeaf;
}
