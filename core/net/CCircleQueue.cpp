#include "core/net/CCircleQueue.h"

#include <cstring>

namespace {

const uint32_t kControlArea = 64;
const uint32_t kLengthWord = 4;

// Length words lie at arbitrary byte offsets: always go through memcpy so no
// unaligned load is ever emitted (32-bit ARM faults on some of them).
inline uint32_t readWord(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void writeWord(char* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Record bytes. Most records are small: they are copied inline in 16-byte
// pieces (the last one overlapping the one before, never past the end)
// rather than through a library call per record.
inline void copyBytes(char* dst, const char* src, uint32_t n) {
    if (n > 256) {
        std::memcpy(dst, src, n);
    } else if (n >= 16) {
        uint32_t i = 0;
        for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
        if (i < n) std::memcpy(dst + n - 16, src + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

}  // namespace

CCircleQueue::CCircleQueue() { m_words = m_ownWords; }

CCircleQueue::~CCircleQueue() { delete[] m_buffer; }

char* CCircleQueue::reset(char* buffer, uint32_t size, bool contiguous, bool withControlArea) {
    (void)contiguous;
    char* old = m_buffer;
    m_buffer = buffer;
    m_records = nullptr;
    m_area = 0;
    m_words = m_ownWords;
    const uint32_t front = withControlArea ? kControlArea : 0;
    if (buffer && uint64_t(size) >= uint64_t(front) + kLengthWord + 1) {
        if (withControlArea) {
            std::memset(buffer, 0xFF, kControlArea);
            // The allocator aligns new[] blocks; a misaligned buffer keeps its
            // offsets in the object so that they can still be atomic.
            if (reinterpret_cast<uintptr_t>(buffer) % alignof(uint32_t) == 0)
                m_words = reinterpret_cast<uint32_t*>(buffer);
        }
        m_records = buffer + front;
        m_area = size - front;
    }
    initialize();
    return old;
}

uint32_t CCircleQueue::loadHead() const { return __atomic_load_n(&m_words[0], __ATOMIC_ACQUIRE); }
uint32_t CCircleQueue::loadTail() const { return __atomic_load_n(&m_words[1], __ATOMIC_ACQUIRE); }
void CCircleQueue::publishHead(uint32_t head) {
    m_head = head;
    __atomic_store_n(&m_words[0], head, __ATOMIC_RELEASE);
}

bool CCircleQueue::place(uint64_t need, uint32_t head, uint32_t tail, uint32_t& at, uint32_t& newTail,
                         bool& marker) const {
    const uint64_t h = head, t = tail, area = m_area;
    marker = false;
    if (t < h) {  // the used region wraps: the gap before the head is all there is
        if (t + need >= h) return false;
        at = tail;
        newTail = uint32_t(t + need);
        return true;
    }
    if (t + need <= area) {  // fits before the end
        at = tail;
        newTail = uint32_t(t + need);
        return true;
    }
    if (need >= h) return false;  // neither before the end nor before the head
    marker = area - t >= kLengthWord;
    at = 0;
    newTail = uint32_t(need);
    return true;
}

int CCircleQueue::append(const void* data, uint32_t length) {
    if (!m_records) return kNoBuffer;
    if (!data || length == 0) return kBadArgs;
    const uint64_t need = uint64_t(length) + kLengthWord;
    if (need > m_area) return kNoRoom;  // could not fit an empty ring either
    uint32_t at = 0, newTail = 0;
    bool marker = false;
    if (!place(need, m_headSeen, m_tail, at, newTail, marker)) {
        // The cached head only lags behind the real one, so a refusal is
        // worth one fresh look.
        m_headSeen = loadHead();
        if (!place(need, m_headSeen, m_tail, at, newTail, marker)) return kNoRoom;
    }
    if (marker) writeWord(m_records + m_tail, 0);
    writeWord(m_records + at, length);
    copyBytes(m_records + at + kLengthWord, static_cast<const char*>(data), length);
    m_tail = newTail;
    __atomic_store_n(&m_words[1], newTail, __ATOMIC_RELEASE);
    return kOk;
}

bool CCircleQueue::locate(uint32_t& at, uint32_t& length) {
    if (m_head == m_tailSeen) {
        m_tailSeen = loadTail();
        if (m_head == m_tailSeen) return false;
    }
    const uint32_t head = m_head, tail = m_tailSeen;
    uint32_t pos = head;
    if (m_area - pos < kLengthWord) pos = 0;  // no room for a marker: the record is at 0
    uint32_t len = readWord(m_records + pos);
    if (len == 0 && tail != 0) {  // wrap marker
        pos = 0;
        len = readWord(m_records + pos);
    }
    if (len == 0 || uint64_t(pos) + kLengthWord + len > m_area) {
        // No valid record where one must be: drop everything visible. Only
        // the head moves; the tail belongs to the producer.
        publishHead(tail);
        return false;
    }
    at = pos;
    length = len;
    return true;
}

const char* CCircleQueue::get(uint32_t& length) {
    if (!m_records) return nullptr;
    uint32_t at = 0, len = 0;
    if (!locate(at, len)) return nullptr;
    length = len;
    return m_records + at + kLengthWord;
}

int CCircleQueue::pop() {
    if (!m_records) return kNoBuffer;
    uint32_t at = 0, len = 0;
    if (!locate(at, len)) return kEmpty;
    // A record read at 0 behind a marker ends at 4 + L; any other at head + 4 + L.
    publishHead(at + kLengthWord + len);
    return kOk;
}

int CCircleQueue::pop(void* dest, uint32_t& length) {
    if (!m_records) return kNoBuffer;
    uint32_t at = 0, len = 0;
    if (!locate(at, len)) return kEmpty;
    int result = kOk;
    uint32_t copy = len;
    if (len > length) {
        copy = length;
        result = kTruncated;
    } else {
        length = len;
    }
    if (copy > 0 && dest) copyBytes(static_cast<char*>(dest), m_records + at + kLengthWord, copy);
    publishHead(at + kLengthWord + len);
    return result;
}

bool CCircleQueue::empty() const { return loadHead() == loadTail(); }

bool CCircleQueue::full() const {
    if (!m_records) return true;
    uint32_t at, newTail;
    bool marker;
    return !place(kLengthWord + 1, loadHead(), loadTail(), at, newTail, marker);
}

uint32_t CCircleQueue::get_codesize() const {
    const uint32_t h = loadHead(), t = loadTail();
    if (t >= h) return t - h;
    return m_area - h + t;
}

uint32_t CCircleQueue::get_freesize() const { return m_area - get_codesize(); }

void CCircleQueue::get_boundary(uint32_t& head, uint32_t& tail) const {
    head = loadHead();
    tail = loadTail();
}

void CCircleQueue::set_head(uint32_t head) {
    if (head > m_area) head = m_area;  // never point outside the record area
    m_head = m_headSeen = head;
    __atomic_store_n(&m_words[0], head, __ATOMIC_RELEASE);
}

void CCircleQueue::set_tail(uint32_t tail) {
    if (tail > m_area) tail = m_area;
    m_tail = m_tailSeen = tail;
    __atomic_store_n(&m_words[1], tail, __ATOMIC_RELEASE);
}

void CCircleQueue::set_boundary(uint32_t head, uint32_t tail) {
    set_head(head);
    set_tail(tail);
}

void CCircleQueue::initialize() { set_boundary(0, 0); }
