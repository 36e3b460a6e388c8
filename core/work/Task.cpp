#include "core/work/Task.h"

namespace work {

Task::~Task() {}

}  // namespace work
