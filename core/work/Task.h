#pragma once
// The unit of work of the thread pool and the main-thread queue.
//
// Tasks are held by shared pointers (the counts are atomic); a queue holds
// one reference per queued task and drops it once the task ran or was
// dropped.
#include <memory>

namespace work {

class Task {
public:
    virtual void DoWork() = 0;
    virtual ~Task();
};

typedef std::shared_ptr<Task> TaskPtr;

}  // namespace work
