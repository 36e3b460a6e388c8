/*
 * The setter lets only finite, non-negative values into the stored duration.
 */
#include "engine/actions/CCFiniteTimeAction.h"

#include <cmath>

namespace engine {

void CCFiniteTimeAction::setDuration(float duration) {
    m_duration = std::isfinite(duration) && duration > 0 ? duration : 0.0f;
}

}  // namespace engine
