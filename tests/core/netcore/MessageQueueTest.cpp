// The typed queues: installation, posting flags, peek modes and the search
// order of type 0.
#include <gtest/gtest.h>

#include <string>

#include "core/net/CMessageQueue.h"

namespace {

// Checks the result codes and ordering of the typed message queue using small in-memory rings. The
// helpers install rings for types 1 to 5, whose buffers then belong to the queue, and take records
// out by copy. A post goes into the ring of one type; a peek reads that type or, with type 0,
// searches several. The codes seen here are 0 for success, 3 for nothing to read, 4 for a short
// copy buffer and 5 for a refused type.
void installAll(CMessageQueue& mq, uint32_t size = 1024) {
    for (int type = 1; type <= 5; ++type) ASSERT_TRUE(mq.Install(type, new char[size], size));
}

// pkg.length goes in as the capacity, 64, and comes back as the record length. A failed peek and
// an empty record both give "", so pass result to tell them apart.
std::string peekCopy(CMessageQueue& mq, int type, int* result = nullptr) {
    char buf[64];
    MsgPackage pkg;
    pkg.data = buf;
    pkg.length = sizeof buf;
    int r = mq.PeekMessage(type, pkg, 0, CMessageQueue::kPeekCopy | CMessageQueue::kPeekRemove);
    if (result) *result = r;
    return r == 0 ? std::string(buf, pkg.length) : std::string();
}

TEST(MessageQueueTest, UnknownTypesAreRefusedAndTheCallerKeepsTheBuffer) {
    CMessageQueue mq;
    for (int type : {-1, 0, 6}) {
        char* buffer = new char[128];
        EXPECT_FALSE(mq.Install(type, buffer, 128));
        delete[] buffer;  // still ours
        EXPECT_EQ(mq.PostMessage(type, "x", 1), 5);
        MsgPackage pkg;
        // Type 0 is no ring of its own but a valid search request for a peek, so only posting to
        // it must give 5.
        if (type != 0) {
            EXPECT_EQ(mq.PeekMessage(type, pkg, 0, 0), 5);
        }
    }
    EXPECT_EQ(mq.PostMessage(3, "x", 1), 5);  // known type, nothing installed
    ASSERT_TRUE(mq.InstallDefaultInner(256));
    EXPECT_EQ(mq.PostMessage(1, "x", 1), 0);
    ASSERT_TRUE(mq.InstallDefaultInner(512));  // replaces (and frees) the first buffer
    // 64 bytes of each buffer are not record space: 512 - 64 = 448. The message posted to the
    // first ring does not carry over.
    EXPECT_EQ(mq.Queue(1)->recordArea(), 512u - 64u);
    EXPECT_TRUE(mq.Queue(1)->empty());
    EXPECT_EQ(mq.Queue(0), nullptr);
}

TEST(MessageQueueTest, FlagsEnablePostingToTypesTwoAndFour) {
    // Bit 0 admits type 2 and bit 1 type 4. Clearing 1 from the initial 3 leaves 2, so type 2 gets
    // 5 while type 4 still posts.
    struct Case {
        uint32_t set, clear, flags;
        int type2, type4;  // post results
    } cases[] = {
        {0, 0, 3, 0, 0},  // initial flags
        {0, 1, 2, 5, 0},
        {0, 2, 1, 0, 5},
        {0, 3, 0, 5, 5},
        {1, 1, 3, 0, 0},  // set wins over clear
        {4, 0, 7, 0, 0},
    };
    for (const Case& c : cases) {
        CMessageQueue mq;
        installAll(mq);
        mq.ModifyFlag(c.set, c.clear);
        EXPECT_EQ(mq.GetFlag(), c.flags);
        EXPECT_EQ(mq.PostMessage(2, "a", 1), c.type2);
        EXPECT_EQ(mq.PostMessage(4, "a", 1), c.type4);
        for (int always : {1, 3, 5}) EXPECT_EQ(mq.PostMessage(always, "a", 1), 0) << always;
    }
}

TEST(MessageQueueTest, PeekModes) {
    CMessageQueue mq;
    installAll(mq);
    ASSERT_EQ(mq.PostMessage(3, "first", 5), 0);
    ASSERT_EQ(mq.PostMessage(3, "second-record", 13), 0);
    // Pointer mode without removal: the same record twice.
    MsgPackage pkg;
    ASSERT_EQ(mq.PeekMessage(3, pkg, 0, 0), 0);
    EXPECT_EQ(std::string(pkg.data, pkg.length), "first");
    MsgPackage again;
    ASSERT_EQ(mq.PeekMessage(3, again, 0, 0), 0);
    EXPECT_EQ(again.data, pkg.data);
    EXPECT_EQ(mq.RemoveMessage(3), 0);
    // Copy mode into a short buffer: the capacity is copied, the record goes.
    char small[6];
    MsgPackage copy;
    copy.data = small;
    copy.length = sizeof small;
    // kPeekRemove is not passed, yet the 13-byte record is consumed: the next peek finds the queue
    // empty.
    EXPECT_EQ(mq.PeekMessage(3, copy, 0, CMessageQueue::kPeekCopy), 4);
    EXPECT_EQ(copy.length, 6u);
    EXPECT_EQ(std::string(small, 6), "second");
    int r = -1;
    EXPECT_EQ(peekCopy(mq, 3, &r), "");
    EXPECT_EQ(r, 3);
    EXPECT_EQ(mq.GetLeastMessageType(), 3);
}

TEST(MessageQueueTest, TypeZeroLooksAtOneThenTwoThenFour) {
    CMessageQueue mq;
    installAll(mq);
    // Posted in reverse, so arrival order cannot produce the expected search order.
    ASSERT_EQ(mq.PostMessage(5, "five", 4), 0);
    ASSERT_EQ(mq.PostMessage(4, "four", 4), 0);
    ASSERT_EQ(mq.PostMessage(3, "three", 5), 0);
    ASSERT_EQ(mq.PostMessage(2, "two", 3), 0);
    ASSERT_EQ(mq.PostMessage(1, "one", 3), 0);
    ASSERT_EQ(mq.PostMessage(1, "one-b", 5), 0);
    const char* order[][2] = {{"one", "1"}, {"one-b", "1"}, {"two", "2"}, {"four", "4"}};
    for (auto& o : order) {
        EXPECT_EQ(peekCopy(mq, 0), o[0]);
        EXPECT_EQ(mq.GetLeastMessageType(), std::stoi(o[1]));
    }
    int r = -1;
    EXPECT_EQ(peekCopy(mq, 0, &r), "");  // 3 and 5 are not searched
    EXPECT_EQ(r, 3);
    EXPECT_EQ(peekCopy(mq, 3), "three");
    EXPECT_EQ(peekCopy(mq, 5), "five");
}

// Types 1 and 2 have no ring here; the search passes over them, and once type 4 is drained it
// reports 3, not 5.
TEST(MessageQueueTest, TypeZeroSkipsTypesWithoutARing) {
    CMessageQueue mq;
    ASSERT_TRUE(mq.Install(4, new char[256], 256));
    ASSERT_EQ(mq.PostMessage(4, "four", 4), 0);
    EXPECT_EQ(peekCopy(mq, 0), "four");
    int r = -1;
    peekCopy(mq, 0, &r);
    EXPECT_EQ(r, 3);
}

}  // namespace
