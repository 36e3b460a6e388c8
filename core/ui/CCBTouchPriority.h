#pragma once
// Touch priorities on builder screens: the nearest enclosing UIModelLayer
// decides (−128 − 10 × its view level), 0 outside any modal layer; lower
// numbers are served first.
//
// assignChildPriority(node, priority) sets the priority of every direct
// child layer of every node on its path, but descends only until the first
// childless node is reached (children after that point get their own layer
// priority, their subtrees are not visited; stored screens are tuned to
// this). The children are walked as a snapshot, bounded by their count.
namespace engine {
class CCNode;
}

int calcNodePriority(engine::CCNode* node);
bool assignChildPriority(engine::CCNode* node);
bool assignChildPriority(engine::CCNode* node, int priority);
