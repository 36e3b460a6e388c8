// Files over 2 GiB are seen with their size on every word size: a resumed
// download of a large pack needs both the existence test and the size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "core/update/QueuedTransfer.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/support/TestSupport.h"

TEST(LargeFile, AFileOverTwoGigabytesExistsWithItsSize) {
    vorn_test::TempDir dir;
    std::string path = dir.path() + "/big.bin";
    // Sparse: no block is written.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(3LL << 30)));
    close(fd);
    EXPECT_TRUE(engine::CCFileUtils::sharedFileUtils()->isFileExist(path));
    EXPECT_EQ(3LL << 30, localFileSize(path));
}
