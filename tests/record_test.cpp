// The one reader of the program's record, on this process's own: what the program's functions put in
// `values` reads back through /proc as any outside reader finds it, by the symbols and `recordlayout`.
#include "record.h"
#include "scene.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

class OwnRecord : public testing::Test {
protected:
    void SetUp() override { startvalues(); }
    void TearDown() override
    {
        delete values;
        values = nullptr;
    }
    // By its path: a reader's nm, in a process of its own, would read itself as /proc/self/exe.
    Record record{getpid(), std::filesystem::canonical("/proc/self/exe").string()};
};

}  // namespace

TEST_F(OwnRecord, ReadsWhatTheProgramHolds)
{
    values->camera[0] = -12;
    values->camera[1] = 345;
    values->ppos[2] = -987;
    values->drehen = 1234;
    values->fps = 5678;
    ASSERT_TRUE(record.found()) << record.told();
    EXPECT_EQ(record.view(), std::make_pair(-12, 345));
    EXPECT_EQ(record.walked(), -987);
    EXPECT_EQ(record.ticks(), 1234);
    EXPECT_EQ(record.frames(), 5678);
    EXPECT_EQ(record.process(), getpid());
}

// The last tick's time: its seconds and microseconds where this platform's timeval puts them, seconds
// beyond 32 bits (from 2106) included.
TEST_F(OwnRecord, ReadsTheLastTicksTime)
{
    for (const timeval stamp : {timeval{1767225600, 999999}, timeval{4402944000, 1}}) {
        values->tupdate = stamp;
        ASSERT_TRUE(record.found()) << record.told();
        EXPECT_EQ(record.tupdate(), (long long)stamp.tv_sec * 1000000 + stamp.tv_usec);
    }
}

TEST_F(OwnRecord, NotFoundBeforeStartUpFillsItIn)
{
    values->iWidth = 0;
    EXPECT_FALSE(record.found());
    values->iWidth = 800;
    EXPECT_TRUE(record.found());
}
