#pragma once
// A ring of length-prefixed records between exactly one producer thread and
// exactly one consumer thread (single producer, single consumer, no lock).
//
// Buffer: supplied by the caller (allocated with new[]); the queue owns it
// from then on and delete[]s it when destroyed. reset() hands the previous
// buffer back to the caller without freeing it.
//
// Layout: the first 64 bytes are the control area (filled with 0xFF when
// installed); its first two 32-bit words hold the head and the tail offset,
// so the offsets live in the shared memory next to the data. The remaining
// bytes are the record area; offsets are relative to its start. A record is
// a 4-byte length L (native order) followed by L bytes and is never split.
// A length word of 0 where the next record should be is a wrap marker: that
// record starts at offset 0. head == tail means empty; an append never makes
// the tail reach the head.
//
// Threads: the producer calls append() and writes only the tail; the
// consumer calls get()/pop() and writes only the head. Each publishes its
// offset with release ordering after its bytes are written or read, and
// reads the other's with acquire ordering. Each side keeps a copy of the
// other side's offset and re-reads the shared one only when its copy says
// the ring is full (producer) or empty (consumer), so in steady traffic
// neither side reads the line the other writes. empty(), full(), get_freesize(),
// get_codesize() and get_boundary() may be called from either side (the
// answer may be stale by the time it is used). reset(), initialize() and the
// set_* calls write both offsets: only while neither thread uses the ring
// (set-up and tear-down).
//
// Results of append/pop: 0 done, 1 bad arguments, 2 no room, 3 empty,
// 4 copied only the destination's capacity (the record is removed all the
// same), 5 no buffer installed.
#include <cstdint>

class CCircleQueue {
public:
    enum Result { kOk = 0, kBadArgs = 1, kNoRoom = 2, kEmpty = 3, kTruncated = 4, kNoBuffer = 5 };

    CCircleQueue();
    ~CCircleQueue();

    // Installs `buffer` of `size` bytes and empties the queue; returns the
    // buffer owned before (the caller delete[]s it), or null. Records are
    // always stored contiguously (`contiguous` is accepted for the callers'
    // sake). Without a control area the offsets are kept in the object and
    // the whole buffer holds records. A buffer too small for the control area
    // and one 1-byte record is kept (and freed later) but refuses appends with
    // 5; so does a null buffer.
    char* reset(char* buffer, uint32_t size, bool contiguous = true, bool withControlArea = true);

    // Producer: copies one record of `length` bytes in. Lengths that cannot
    // fit even an empty ring are refused (2) before any arithmetic.
    int append(const void* data, uint32_t length);

    // Consumer: the oldest record's bytes (and its length), or null when the
    // queue is empty; the record stays queued until pop().
    const char* get(uint32_t& length);
    // Consumer: removes the oldest record. 0, 3 empty, 5 no buffer.
    int pop();
    // Consumer: copies the oldest record into dest (capacity in `length`) and
    // removes it; `length` becomes the record's length (0) or stays the
    // capacity when only that much was copied (4).
    int pop(void* dest, uint32_t& length);

    bool empty() const;
    // True when not even a 1-byte record can be appended now.
    bool full() const;
    uint32_t get_freesize() const;  // record-area bytes not in use
    uint32_t get_codesize() const;  // record-area bytes in use (wrap gaps included)
    void get_boundary(uint32_t& head, uint32_t& tail) const;  // from the control area

    // Set-up and tear-down only (see above).
    void set_head(uint32_t head);
    void set_tail(uint32_t tail);
    void set_boundary(uint32_t head, uint32_t tail);
    void initialize();  // head = tail = 0

    bool installed() const { return m_records != nullptr; }
    uint32_t recordArea() const { return m_area; }
    // The largest record an empty ring accepts at offset 0.
    uint32_t largestRecord() const { return m_area >= 4 ? m_area - 4 : 0; }

    CCircleQueue(const CCircleQueue&) = delete;
    CCircleQueue& operator=(const CCircleQueue&) = delete;

private:
// The helpers belong to the ring's own code: hidden from the dynamic linker,
// so that inside the shared library the calls to them are direct (and
// inlined) instead of going through the procedure linkage table per record.
#define VORN_RING_INTERNAL __attribute__((visibility("hidden")))
    // Where the next record is written, or false when it does not fit.
    VORN_RING_INTERNAL bool place(uint64_t need, uint32_t head, uint32_t tail, uint32_t& at,
                                  uint32_t& newTail, bool& marker) const;
    // Consumer: finds the oldest record (offset and length); false when empty.
    VORN_RING_INTERNAL bool locate(uint32_t& at, uint32_t& length);
    VORN_RING_INTERNAL void publishHead(uint32_t head);
    VORN_RING_INTERNAL uint32_t loadHead() const;
    VORN_RING_INTERNAL uint32_t loadTail() const;
#undef VORN_RING_INTERNAL

    // Set-up state, read by both sides.
    char* m_buffer = nullptr;   // owned
    char* m_records = nullptr;  // record area, null when unusable
    uint32_t m_area = 0;        // record-area size
    uint32_t* m_words = nullptr;  // [0] head, [1] tail (control area or m_ownWords)
    uint32_t m_ownWords[2] = {0, 0};

    // Producer-only and consumer-only state, each in its own 128-byte block:
    // processors fetch cache lines in pairs, so two sides on neighbouring
    // 64-byte lines would still slow each other down (depending on where
    // the object happens to lie).
    alignas(128) uint32_t m_tail = 0;     // the tail it last published
    uint32_t m_headSeen = 0;              // the head it last read
    alignas(128) uint32_t m_head = 0;     // the head it last published
    uint32_t m_tailSeen = 0;              // the tail it last read
    alignas(128) char m_end = 0;          // nothing else shares the consumer's block
};
