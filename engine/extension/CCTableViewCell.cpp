/*
 * Creates a table cell and hands it out autoreleased, or null when init fails.
 */
#include "engine/extension/CCTableViewCell.h"

namespace engine {

CCTableViewCell* CCTableViewCell::create() {
    CCTableViewCell* cell = new CCTableViewCell();
    if (!cell->init()) {
        cell->release();
        return nullptr;
    }
    cell->autorelease();
    return cell;
}

}  // namespace engine
