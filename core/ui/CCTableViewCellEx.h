#pragma once
// A table-view cell showing a builder file: its builder layer (a
// UINormalLayer child, also retained here) takes the forwarded calls while
// it is still a child of the cell; once a script removed it (the usual
// reuse pattern removeAllChildrenWithCleanup followed by new content) the
// cell acts as if it had no layer. initVisibleRect gives every bounded menu
// inside the cell the rectangle (see setVisibleRectForNode).
#include <string>

#include "engine/base/CCGeometry.h"
#include "engine/extension/CCTableViewCell.h"

class UINormalLayer;

class CCTableViewCellEx : public engine::CCTableViewCell {
public:
    ~CCTableViewCellEx() override;
    static CCTableViewCellEx* create(const char* file);
    bool initCell(const char* file);

    // The layer while it is a child of this cell, else null.
    UINormalLayer* getLayer() const;
    const char* getNodeTypeName(engine::CCNode* node) const;
    void setCallback(engine::CCNode* node, int handler);
    std::string getMemberName(engine::CCNode* node) const;
    engine::CCNode* getNode(const char* name) const;
    void registerScriptHandler(int handler);
    void unregisterScriptHandler();

    void initVisibleRect(const engine::CCRect& rect);
    // Every bounded menu under the node (not the node itself) gets the
    // rectangle; a menu's own children are not visited.
    static void setVisibleRectForNode(engine::CCNode* node, const engine::CCRect& rect);

private:
    UINormalLayer* m_layer = nullptr;  // retained, and a child while the script keeps it there
};
