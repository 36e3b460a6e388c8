#pragma once
// Holds a CLock for the lifetime of a scope.
namespace work {

class CLock;

class AutoLock {
public:
    explicit AutoLock(CLock& lock);
    ~AutoLock();

    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    CLock& m_lock;
};

}  // namespace work
