// The record ring: placement arithmetic (end of the area, wrap marker,
// strict room checks), the consumer's copy results, ownership and the
// two-thread hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/net/CCircleQueue.h"
#include "core/net/NetLimits.h"

namespace {

const uint32_t kArea = 100;  // record area of the small test rings
const uint32_t kControl = 64;

// A ring with a 100-byte record area; keeps the raw buffer for inspection.
struct SmallRing {
    CCircleQueue q;
    char* raw;
    explicit SmallRing(uint32_t area = kArea) : raw(new char[kControl + area]) {
        EXPECT_EQ(q.reset(raw, kControl + area, true, true), nullptr);
    }
    uint32_t wordAt(uint32_t offset) const {  // a length word in the record area
        uint32_t v;
        std::memcpy(&v, raw + kControl + offset, 4);
        return v;
    }
    std::pair<uint32_t, uint32_t> boundary() const {
        uint32_t h = 0, t = 0;
        q.get_boundary(h, t);
        return {h, t};
    }
};

std::string bytes(uint32_t n, char seed) {
    std::string s(n, '\0');
    for (uint32_t i = 0; i < n; ++i) s[i] = char(seed + i * 7);
    return s;
}

std::string popString(CCircleQueue& q) {
    uint32_t len = 0;
    const char* p = q.get(len);
    if (!p) return "<empty>";
    std::string s(p, len);
    EXPECT_EQ(q.pop(), 0);
    return s;
}

TEST(CircleQueueTest, InstallFillsTheControlAreaAndKeepsTheOffsetsInIt) {
    SmallRing r;
    for (uint32_t i = 8; i < kControl; ++i) EXPECT_EQ(uint8_t(r.raw[i]), 0xFF) << i;
    ASSERT_EQ(r.q.append("abc", 3), 0);
    uint32_t words[2];
    std::memcpy(words, r.raw, 8);
    EXPECT_EQ(words[0], 0u);  // head
    EXPECT_EQ(words[1], 7u);  // tail: 4-byte length + 3 bytes
    EXPECT_EQ(r.wordAt(0), 3u);
    EXPECT_EQ(r.q.get_codesize(), 7u);
    EXPECT_EQ(r.q.get_freesize(), kArea - 7);
}

struct PlaceCase {
    const char* name;
    uint32_t start;       // head = tail = start (empty ring there)
    uint32_t length;      // record length
    int result;
    uint32_t at;          // where the length word lands
    uint32_t tail;        // tail afterwards
    bool marker;          // a wrap marker written at start
};

class CirclePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CirclePlaceTest, AppendsWhereTheArithmeticSays) {
    const PlaceCase& c = GetParam();
    SmallRing r;
    r.q.set_boundary(c.start, c.start);
    if (c.marker) std::memset(r.raw + kControl + c.start, 0x55, 4);  // no stale zero to fool us
    const std::string data = bytes(c.length, 'a');
    ASSERT_EQ(r.q.append(data.data(), c.length), c.result);
    if (c.result != 0) {
        EXPECT_EQ(r.boundary(), std::make_pair(c.start, c.start));
        return;
    }
    EXPECT_EQ(r.boundary(), std::make_pair(c.start, c.tail));
    EXPECT_EQ(r.wordAt(c.at), c.length);
    if (c.marker) {
        EXPECT_EQ(r.wordAt(c.start), 0u);
    }
    uint32_t len = 0;
    const char* p = r.q.get(len);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, r.raw + kControl + c.at + 4);
    EXPECT_EQ(std::string(p, len), data);
    ASSERT_EQ(r.q.pop(), 0);
    EXPECT_EQ(r.boundary(), std::make_pair(c.tail, c.tail));  // new head = where the record ended
    EXPECT_TRUE(r.q.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CirclePlaceTest,
    ::testing::Values(
        // 40 + 4 + 56 = 100: exactly up to the end of the area.
        PlaceCase{"ExactFitAtTheEnd", 40, 56, 0, 40, 100, false},
        // One byte more does not fit before the end; 61 >= head 40: no room.
        PlaceCase{"OneMoreRefusedNearTheStart", 40, 57, 2, 0, 0, false},
        // The same record with the head far enough from 0 goes to 0 behind a marker.
        PlaceCase{"OneMoreWrapsBehindAMarker", 70, 57, 0, 0, 61, true},
        // Two bytes left at the end: no room for a marker, the reader knows.
        PlaceCase{"WrapWithoutRoomForAMarker", 98, 10, 0, 0, 14, false},
        // Nothing left at the end at all.
        PlaceCase{"WrapFromTheVeryEnd", 100, 10, 0, 0, 14, false},
        // need == head: the tail would reach the head.
        PlaceCase{"WrapOntoTheHeadRefused", 61, 57, 2, 0, 0, false},
        // The largest record an empty ring at 0 takes, and one more.
        PlaceCase{"LargestRecord", 0, 96, 0, 0, 100, false},
        PlaceCase{"LargerThanTheArea", 0, 97, 2, 0, 0, false}),
    [](const ::testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

TEST(CircleQueueTest, FreeSpaceOfRecordPlusFourIsRefusedBecauseTheTailWouldReachTheHead) {
    SmallRing r;
    const std::string a = bytes(40, 'a'), b = bytes(40, 'b'), c = bytes(35, 'c');
    ASSERT_EQ(r.q.append(a.data(), 40), 0);  // 0..44
    ASSERT_EQ(r.q.append(b.data(), 40), 0);  // 44..88
    EXPECT_EQ(popString(r.q), a);            // head 44
    ASSERT_EQ(r.q.append(c.data(), 35), 0);  // does not fit before 100: marker at 88, record 0..39
    EXPECT_EQ(r.boundary(), std::make_pair(44u, 39u));
    EXPECT_EQ(r.wordAt(88), 0u);
    // 5 bytes free between tail 39 and head 44: exactly a 1-byte record plus its length.
    EXPECT_EQ(r.q.get_freesize(), 5u);  // the 12 bytes behind the marker count as used
    EXPECT_EQ(r.q.append("x", 1), 2);
    EXPECT_TRUE(r.q.full());
    EXPECT_EQ(r.boundary(), std::make_pair(44u, 39u));
    // The reader follows the marker and everything comes out in order.
    EXPECT_EQ(popString(r.q), b);
    EXPECT_EQ(popString(r.q), c);
    EXPECT_TRUE(r.q.empty());
    EXPECT_FALSE(r.q.full());
}

// An empty ring's offsets rest wherever the last record ended. A record of
// up to half the record area (less its length word) fits wherever that is;
// the network's rings are sized so that their largest records are such.
TEST(CircleQueueTest, AnEmptyRingTakesItsAlwaysFittingRecordWhereverItsOffsetsRest) {
    const uint32_t fits = net::ringAlwaysFits(kControl + kArea);
    EXPECT_EQ(fits, kArea / 2 - 4);
    const std::string data = bytes(fits, 'r');
    for (uint32_t at = 0; at <= kArea; ++at) {
        SmallRing r;
        r.q.set_boundary(at, at);
        ASSERT_EQ(r.q.append(data.data(), fits), 0) << "offsets at " << at;
        EXPECT_EQ(popString(r.q), data) << at;
        EXPECT_TRUE(r.q.empty());
    }

    struct Ring {
        const char* name;
        uint32_t size;
        uint32_t record;  // the largest record it must carry: limit + prefix
    } rings[] = {
        {"send", net::kSendRingSize, net::kMaxSendMessage + net::kSendPrefixSize},
        {"receive", net::kRecvRingSize, net::kMaxRecvMessage + net::kRecvPrefixSize},
    };
    for (const Ring& ring : rings) {
        SCOPED_TRACE(ring.name);
        EXPECT_LE(ring.record, net::ringAlwaysFits(ring.size));
        CCircleQueue q;
        q.reset(new char[ring.size], ring.size);
        const std::string big = bytes(ring.record, 'b');
        const uint32_t area = q.recordArea();
        // Where the offsets of an empty ring are worst: just too far from
        // the end for the record, just too close to 0 for it, and the ends.
        for (uint32_t at : {0u, 1u, area / 2 - 1, area / 2, area / 2 + 1, area - (ring.record + 4),
                            area - (ring.record + 4) + 1, ring.record + 4, ring.record + 5, area - 3, area}) {
            q.set_boundary(at, at);
            ASSERT_EQ(q.append(big.data(), ring.record), 0) << "offsets at " << at;
            uint32_t len = 0;
            const char* p = q.get(len);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(len, ring.record);
            EXPECT_TRUE(std::string(p, len) == big) << at;
            ASSERT_EQ(q.pop(), 0);
        }
        // Twice in a row, as a script sending its largest message does.
        q.initialize();
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(q.append(big.data(), ring.record), 0) << k;
            ASSERT_EQ(q.pop(), 0);
        }
    }
}

TEST(CircleQueueTest, ArgumentsAndSizesAreRefusedBeforeAnyArithmetic) {
    SmallRing r;
    struct Case {
        const void* data;
        uint32_t length;
        int result;
    } cases[] = {
        {nullptr, 5, 1},        // no data
        {"x", 0, 1},            // empty record
        {"x", 97, 2},           // one more than an empty ring holds
        {"x", 0xFFFFFFFCu, 2},  // length + 4 wraps to 0 in 32 bits
        {"x", 0xFFFFFFFFu, 2},  // length + 4 wraps to 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.q.append(c.data, c.length), c.result) << c.length;
        EXPECT_TRUE(r.q.empty());
    }
    CCircleQueue none;
    uint32_t len = 8;
    char out[8];
    EXPECT_EQ(none.append("x", 1), 5);
    EXPECT_EQ(none.pop(out, len), 5);
    EXPECT_EQ(none.pop(), 5);
    EXPECT_EQ(none.get(len), nullptr);
    // Too small for the control area and a 1-byte record: kept but unusable.
    CCircleQueue tiny;
    tiny.reset(new char[68], 68, true, true);
    EXPECT_EQ(tiny.append("x", 1), 5);
}

TEST(CircleQueueTest, GetOnAnEmptyQueueLeavesTheOffsets) {
    SmallRing r;
    r.q.set_boundary(30, 30);
    uint32_t len = 123;
    EXPECT_EQ(r.q.get(len), nullptr);
    EXPECT_EQ(len, 123u);
    EXPECT_EQ(r.q.pop(), 3);
    char out[4];
    uint32_t cap = 4;
    EXPECT_EQ(r.q.pop(out, cap), 3);
    EXPECT_EQ(r.boundary(), std::make_pair(30u, 30u));
}

TEST(CircleQueueTest, PopIntoAShortBufferCopiesTheCapacityAndStillRemoves) {
    SmallRing r;
    const std::string first = bytes(20, 'f'), second = bytes(6, 's');
    ASSERT_EQ(r.q.append(first.data(), 20), 0);
    ASSERT_EQ(r.q.append(second.data(), 6), 0);
    char out[32];
    std::memset(out, '#', sizeof out);
    uint32_t len = 8;
    EXPECT_EQ(r.q.pop(out, len), 4);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(std::string(out, 8), first.substr(0, 8));
    EXPECT_EQ(out[8], '#');  // not a byte more
    len = sizeof out;
    EXPECT_EQ(r.q.pop(out, len), 0);  // the next record, whole
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(std::string(out, 6), second);
    EXPECT_TRUE(r.q.empty());
}

TEST(CircleQueueTest, AZeroLengthWhereARecordMustBeDropsWhatIsVisibleWithoutTouchingTheTail) {
    SmallRing r;
    ASSERT_EQ(r.q.append("hello", 5), 0);
    ASSERT_EQ(r.q.append("world", 5), 0);
    std::memset(r.raw + kControl, 0, 4);  // the first record's length word destroyed
    uint32_t len = 0;
    EXPECT_EQ(r.q.get(len), nullptr);
    EXPECT_EQ(r.boundary(), std::make_pair(18u, 18u));  // head moved to the tail, tail kept
    ASSERT_EQ(r.q.append("again", 5), 0);
    EXPECT_EQ(popString(r.q), "again");
}

TEST(CircleQueueTest, ResetHandsBackTheOldBufferWithoutFreeingIt) {
    CCircleQueue q;
    char* first = new char[256];
    EXPECT_EQ(q.reset(first, 256), nullptr);
    ASSERT_EQ(q.append("abc", 3), 0);
    char* second = new char[512];
    char* old = q.reset(second, 512);
    EXPECT_EQ(old, first);
    old[100] = 1;  // still ours to use: the queue did not free it (ASan would say so)
    delete[] old;
    EXPECT_TRUE(q.empty());  // the new ring starts empty
    EXPECT_EQ(q.recordArea(), 512u - 64u);
    ASSERT_EQ(q.append("xyz", 3), 0);
    EXPECT_EQ(popString(q), "xyz");
    // `second` is freed by the destructor; a double free would be reported.
}

// Every length a copy handles in its own way, in and out: the bytes arrive
// whole and nothing beside the record is written, in the ring or in the
// caller's buffer.
TEST(CircleQueueTest, RecordsOfEveryLengthCopyExactlyTheirBytes) {
    for (uint32_t len = 1; len <= 300; ++len) {
        SmallRing r(700);
        std::memset(r.raw + kControl, 0x5A, 700);
        const std::string data = bytes(len, char(len));
        ASSERT_EQ(r.q.append(data.data(), len), 0);
        EXPECT_EQ(uint8_t(r.raw[kControl + 4 + len]), 0x5A) << len;  // the byte after the record
        char out[320];
        std::memset(out, '#', sizeof out);
        uint32_t cap = len;
        ASSERT_EQ(r.q.pop(out, cap), 0);
        EXPECT_EQ(cap, len);
        EXPECT_EQ(std::string(out, len), data) << len;
        EXPECT_EQ(out[len], '#') << len;
        // Cut to a shorter capacity: exactly that many bytes.
        ASSERT_EQ(r.q.append(data.data(), len), 0);
        std::memset(out, '#', sizeof out);
        cap = len / 2;
        ASSERT_EQ(r.q.pop(out, cap), len / 2 == len ? 0 : 4);
        EXPECT_EQ(std::string(out, len / 2), data.substr(0, len / 2)) << len;
        EXPECT_EQ(out[len / 2], '#') << len;
    }
}

TEST(CircleQueueTest, RandomAppendsAndPopsKeepOrderAndContent) {
    SmallRing r(300);
    std::mt19937 rng(12345);
    std::deque<std::string> model;
    uint32_t serial = 0;
    for (int step = 0; step < 20000; ++step) {
        if (rng() % 2) {
            const uint32_t len = 1 + rng() % 120;
            const std::string data = bytes(len, char(serial++));
            const int result = r.q.append(data.data(), len);
            ASSERT_TRUE(result == 0 || result == 2);
            if (result == 0) model.push_back(data);
            else ASSERT_FALSE(model.empty()) << "an empty ring refused " << len;
        } else {
            if (model.empty()) {
                uint32_t len = 0;
                ASSERT_EQ(r.q.get(len), nullptr);
                continue;
            }
            ASSERT_EQ(popString(r.q), model.front()) << "step " << step;
            model.pop_front();
        }
        ASSERT_LE(r.q.get_codesize(), 300u);
        ASSERT_EQ(r.q.empty(), model.empty());
    }
}

// One producer and one consumer thread: every record arrives once, in order,
// with its content, through many wraps of a small ring.
TEST(CircleQueueTest, TwoThreadsHandOverEveryRecordInOrder) {
    CCircleQueue q;
    q.reset(new char[64 + 4096], 64 + 4096);
    const uint32_t kCount = 200000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::atomic<bool> timedOut{false};
    auto recordFor = [](uint32_t i, char* out) {
        const uint32_t len = 1 + (i * 2654435761u) % 300;
        std::memcpy(out, &i, 4 < len ? 4 : len);
        for (uint32_t k = 4; k < len; ++k) out[k] = char(i + k);
        return len;
    };
    std::thread producer([&] {
        char buf[300];
        for (uint32_t i = 0; i < kCount; ++i) {
            const uint32_t len = recordFor(i, buf);
            while (q.append(buf, len) != 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    timedOut = true;
                    return;
                }
                std::this_thread::yield();
            }
        }
    });
    uint32_t received = 0, mismatches = 0;
    char expect[300], got[300];
    while (received < kCount && !timedOut) {
        uint32_t len = sizeof got;
        int result;
        if (received % 2) {  // half through the pointer, half copied
            const char* p = q.get(len);
            result = p ? 0 : 3;
            if (p) {
                std::memcpy(got, p, len);
                q.pop();
            }
        } else {
            result = q.pop(got, len);
        }
        if (result == 3) {
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::yield();
            continue;
        }
        const uint32_t want = recordFor(received, expect);
        if (result != 0 || len != want || std::memcmp(got, expect, want) != 0) ++mismatches;
        ++received;
    }
    producer.join();
    EXPECT_FALSE(timedOut.load());
    EXPECT_EQ(received, kCount);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_TRUE(q.empty());
}

}  // namespace
