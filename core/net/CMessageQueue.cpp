/*
 * Sorts messages by type into one ring per type, at index type - 1, and refuses a type outside 1
 * to 5 before that index is formed. Posts to types 2 and 4 pass a gate in the flag word first.
 * Every peek goes through peekOne, which either copies the record out or lends a pointer into the
 * ring.
 */
#include "core/net/CMessageQueue.h"

#include <initializer_list>
#include <new>

namespace {
bool validType(int type) { return type >= 1 && type <= CMessageQueue::kTypeCount; }
}  // namespace

CMessageQueue::CMessageQueue() = default;
CMessageQueue::~CMessageQueue() = default;  // each ring frees its own buffer

bool CMessageQueue::Install(int type, char* buffer, uint32_t size) {
    if (!validType(type)) return false;
    // reset hands back the buffer it replaces, and delete[] does nothing on null.
    delete[] m_queues[type - 1].reset(buffer, size, true, true);
    return true;
}

bool CMessageQueue::InstallDefaultInner(uint32_t size) {
    char* buffer = new (std::nothrow) char[size];
    if (!buffer) return false;
    return Install(1, buffer, size);
}

int CMessageQueue::PostMessage(int type, const void* data, uint32_t length) {
    if (!validType(type)) return CCircleQueue::kNoBuffer;
    const uint32_t flags = m_flags.load(std::memory_order_acquire);
    // After ModifyFlag(0, 1) the flags go from 3 to 2: type 2 posts now return 5 while type 4
    // still passes.
    if (type == 2 && !(flags & kFlagPostType2)) return CCircleQueue::kNoBuffer;
    if (type == 4 && !(flags & kFlagPostType4)) return CCircleQueue::kNoBuffer;
    return m_queues[type - 1].append(data, length);
}

// Expects a type already checked to be 1 to 5; PeekMessage sees to that.
int CMessageQueue::peekOne(int type, MsgPackage& package, uint32_t flags) {
    CCircleQueue& q = m_queues[type - 1];
    if (!q.installed()) return CCircleQueue::kNoBuffer;
    // Copy mode takes the record out as it copies, so kPeekRemove is not looked at here.
    if (flags & kPeekCopy) {
        uint32_t length = package.length;
        int r = q.pop(package.data, length);
        if (r == CCircleQueue::kOk || r == CCircleQueue::kTruncated) {
            package.length = length;
            m_lastType.store(type, std::memory_order_relaxed);
        }
        return r;
    }
    uint32_t length = 0;
    const char* data = q.get(length);
    if (!data) return CCircleQueue::kEmpty;
    // The consumer owns the record until it removes it.
    package.data = const_cast<char*>(data);
    package.length = length;
    m_lastType.store(type, std::memory_order_relaxed);
    if (flags & kPeekRemove) q.pop();
    return CCircleQueue::kOk;
}

int CMessageQueue::PeekMessage(int type, MsgPackage& package, int ignored, uint32_t flags) {
    (void)ignored;
    if (type == 0) {
        // An empty or uninstalled ring passes the search on; any other result, a truncated copy
        // included, ends it. Types 3 and 5 must be asked for by number.
        for (int t : {1, 2, 4}) {
            int r = peekOne(t, package, flags);
            if (r != CCircleQueue::kEmpty && r != CCircleQueue::kNoBuffer) return r;
        }
        return CCircleQueue::kEmpty;
    }
    if (!validType(type)) return CCircleQueue::kNoBuffer;
    return peekOne(type, package, flags);
}

int CMessageQueue::RemoveMessage(int type) {
    if (!validType(type)) return CCircleQueue::kNoBuffer;
    return m_queues[type - 1].pop();
}

void CMessageQueue::ModifyFlag(uint32_t set, uint32_t clear) {
    uint32_t old = m_flags.load(std::memory_order_relaxed);
    // A failed exchange reloads old, so the new value is worked out again and no other thread's
    // change is lost. Set wins over clear: flags 3, set 1, clear 3 gives 1.
    while (!m_flags.compare_exchange_weak(old, set | (old & ~clear), std::memory_order_acq_rel)) {
    }
}

CCircleQueue* CMessageQueue::Queue(int type) { return validType(type) ? &m_queues[type - 1] : nullptr; }
