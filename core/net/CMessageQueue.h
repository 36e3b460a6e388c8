#pragma once
// Five typed record rings (types 1 to 5) behind one posting and peeking
// interface. The network client uses type 3 as its send queue (main thread
// posts, socket thread peeks) and type 2 as its receive queue (socket thread
// posts, main thread peeks); the HTTP manager uses type 2 of its own
// instance.
//
// Threads: every type is its own single-producer single-consumer ring
// (CCircleQueue): one thread posts to it, one thread peeks it. The flag word
// is atomic and may be changed from any thread. Install and
// InstallDefaultInner are set-up calls: no thread may use that type then.
//
// Flags (initially 3): bit 0 enables posting to type 2, bit 1 posting to
// type 4; types 1, 3 and 5 always accept posts.
#include <atomic>
#include <cstdint>

#include "core/net/CCircleQueue.h"

// What PeekMessage hands out: a pointer into the ring (or the caller's
// buffer in copy mode) and a length (the buffer's capacity on the way in).
struct MsgPackage {
    char* data = nullptr;
    uint32_t length = 0;
};

class CMessageQueue {
public:
    enum { kTypeCount = 5 };
    enum : uint32_t {
        kPeekRemove = 0x1,     // remove the record after reading it
        kPeekCopy = 0x10000,   // copy into package.data (capacity in package.length)
    };
    enum : uint32_t { kFlagPostType2 = 0x1, kFlagPostType4 = 0x2 };

    CMessageQueue();
    ~CMessageQueue();

    // Installs `buffer` (new[]; ownership passes to the queue, the buffer it
    // replaces is freed) as the ring of `type`, with a control area. An
    // unknown type is refused (false) and the caller keeps the buffer.
    bool Install(int type, char* buffer, uint32_t size);
    // Allocates `size` bytes and installs them for type 1.
    bool InstallDefaultInner(uint32_t size);

    // The ring's append result: 0 written, 1 bad arguments, 2 no room,
    // 5 unknown type, disabled type or no buffer.
    int PostMessage(int type, const void* data, uint32_t length);

    // Reads the oldest record of `type` (0: type 1, then 2, then 4). Without
    // kPeekCopy the package gets a pointer into the ring, valid until the
    // record is removed; with kPeekRemove as well the record is removed at
    // once, so that pointer is only good until the producer's next post: use
    // copy mode to read and remove in one step. Returns 0 found, 3 empty,
    // 5 unknown type, or the copy result (4: only the capacity was copied
    // and the record was removed all the same). `ignored` has no effect.
    int PeekMessage(int type, MsgPackage& package, int ignored, uint32_t flags);
    // Removes the oldest record of `type` (after a pointer-mode peek).
    int RemoveMessage(int type);

    // The type of the record last peeked (0 before any).
    int GetLeastMessageType() const { return m_lastType.load(std::memory_order_relaxed); }

    // flags = set | (flags & ~clear)
    void ModifyFlag(uint32_t set, uint32_t clear);
    uint32_t GetFlag() const { return m_flags.load(std::memory_order_acquire); }

    // The ring of a type (1..5), or null.
    CCircleQueue* Queue(int type);

    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

private:
    int peekOne(int type, MsgPackage& package, uint32_t flags);

    CCircleQueue m_queues[kTypeCount];
    std::atomic<uint32_t> m_flags{3};
    std::atomic<int> m_lastType{0};
};
