#pragma once
// Scale and rotation of a node as the screen sees them, accumulated up the
// parent chain. Main thread only (they read the scene graph).
namespace engine {
class CCNode;
}

// Product of the horizontal (vertical) scale factors of the node and all its
// ancestors, multiplied in the order f(node) = scale(node) * f(parent) (so
// the rounding is the same as for the recursive form); 1 for no node.
float getScreenScaleX(const engine::CCNode* node);
float getScreenScaleY(const engine::CCNode* node);

// Rotation in whole degrees of the node plus its ancestors: the parent
// chain's value is computed first as a whole number, the node's own rotation
// is added in single precision and the sum is truncated towards zero. Every
// level truncates, so 20.6 in a parent and 10.7 in the child give 30 (layout
// code relies on whole degrees). 0 for no node; a NaN sum counts as 0 and a
// sum beyond the int range saturates.
int getScreenRotaion(const engine::CCNode* node);
