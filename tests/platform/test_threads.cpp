/*
 * Exercises the thread-pool and thread-safe-variable calls through the status codes they return.
 * The pool tests schedule Wait_At_Gate with a Gate, a set of atomic flags shared by the test
 * thread and the pool thread. The test waits for started, checks which thread ran the function,
 * and only then sets release so the function returns. This lets each test keep a pool thread busy
 * exactly as long as it needs. The variable tests lock a value through its pointer on one thread
 * and check from a std::async thread that copies and discards wait for the holder.
 */
#include "platform/threads/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <unistd.h>

namespace {

// A pool function that runs until told to finish.
struct Gate {
    // Set by the pool thread once the function body runs; Wait_Started polls it.
    std::atomic<bool> started{false};
    // Set by the test to let the function return; until then the function sleeps in 1 ms steps.
    std::atomic<bool> release{false};
    // Id of the thread that ran the function, compared with the test thread's id and with another
    // gate's.
    std::atomic<int> thread_id{0};
};

// Stores the thread id before setting started, so a reader that sees started also sees the id,
// since both atomics use sequentially consistent assignment by default.
int Wait_At_Gate(void* data) {
    auto* gate = static_cast<Gate*>(data);
    gate->thread_id = CmtGetCurrentThreadID();
    gate->started = true;
    while (!gate->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT can only return from void functions; on
// failure the test goes on with whatever id the call left, possibly 0.
int Schedule(int pool, Gate* gate) {
    int id = 0;
    EXPECT_EQ(CmtScheduleThreadPoolFunctionAdv(pool, Wait_At_Gate, gate, -99, nullptr, 2, nullptr,
                                               CmtGetCurrentThreadID(), &id),
              CMT_SUCCESS);
    EXPECT_GT(id, 0);
    return id;
}

// Polls up to 10000 times at 1 ms, about ten seconds, so a function that never starts fails the
// test instead of hanging it; the ASSERT ends only this helper, not the calling test.
void Wait_Started(const Gate& gate) {
    for (int i = 0; i < 10000 && !gate.started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(gate.started);
}

}  // namespace

TEST(ThreadPool, RunsOnAPoolThreadAndWaitsWithATimeout) {
    int pool = 0;
    ASSERT_EQ(CmtNewThreadPool(2, &pool), CMT_SUCCESS);
    ASSERT_GT(pool, 0);
    Gate gate;
    int id = Schedule(pool, &gate);
    Wait_Started(gate);
    // The function must run on a pool thread, never on the caller's.
    EXPECT_NE(gate.thread_id, CmtGetCurrentThreadID());

    // With the gate closed, a 0.05 s wait must time out rather than block.
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id, 0.05), CMT_ERR_TIMEOUT);
    gate.release = true;
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id, 30.0), CMT_SUCCESS);
    // Releasing frees the id: a second release, and any wait on it, then report a bad function id,
    // so an id is released once, after its last wait.
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(pool, id), CMT_SUCCESS);
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(pool, id), CMT_ERR_BAD_FUNCTION_ID);
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id, 0.0), CMT_ERR_BAD_FUNCTION_ID);
    EXPECT_EQ(CmtDiscardThreadPool(pool), CMT_SUCCESS);
}

TEST(ThreadPool, QueuesWhenEveryThreadIsBusy) {
    int pool = 0;
    ASSERT_EQ(CmtNewThreadPool(1, &pool), CMT_SUCCESS);
    Gate first, second;
    int id1 = Schedule(pool, &first);
    int id2 = Schedule(pool, &second);
    Wait_Started(first);
    // Gives a second function that started by mistake 50 ms to show itself before checking it has
    // not run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second.started);  // one thread: the second waits in the queue
    // A zero timeout only polls: the queued function is not complete yet.
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id2, 0.0), CMT_ERR_TIMEOUT);
    first.release = true;
    Wait_Started(second);
    // With one thread, the queued function runs on that same thread once the first returns.
    EXPECT_EQ(first.thread_id, second.thread_id);
    second.release = true;
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id2, 30.0), CMT_SUCCESS);
    // Waiting on id1 after it finished still succeeds, because its id was never released.
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id1, 30.0), CMT_SUCCESS);
    EXPECT_EQ(CmtDiscardThreadPool(pool), CMT_SUCCESS);
}

TEST(ThreadPool, DiscardRefusesWhileAReleasedFunctionRunsThenSucceeds) {
    int pool = 0;
    ASSERT_EQ(CmtNewThreadPool(2, &pool), CMT_SUCCESS);
    Gate gate;
    int id = Schedule(pool, &gate);
    Wait_Started(gate);
    // Releasing the id does not stop the function, so the discard below still has a running
    // function to refuse.
    ASSERT_EQ(CmtReleaseThreadPoolFunctionID(pool, id), CMT_SUCCESS);  // it keeps running

    // The second argument is a timeout in seconds, as in the wait calls; after 0.05 s with the
    // function still running, the discard gives up with busy.
    EXPECT_EQ(CmtDiscardThreadPool(pool, 0.05), CMT_ERR_POOL_BUSY);
    // The pool is still usable after the refusal.
    Gate other;
    int id2 = Schedule(pool, &other);
    other.release = true;
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id2, 30.0), CMT_SUCCESS);
    // The other function finishing must not have touched the first gate.
    EXPECT_FALSE(gate.release);

    gate.release = true;
    // Once the gate opens, the discard waits for the function to end and succeeds.
    EXPECT_EQ(CmtDiscardThreadPool(pool, 30.0), CMT_SUCCESS);
    // After a successful discard the handle is dead: discarding again or scheduling on it reports
    // a bad pool.
    EXPECT_EQ(CmtDiscardThreadPool(pool), CMT_ERR_BAD_POOL);
    Gate late;
    int id3 = 0;
    EXPECT_EQ(CmtScheduleThreadPoolFunctionAdv(pool, Wait_At_Gate, &late, 0, nullptr, 0, nullptr, 0, &id3),
              CMT_ERR_BAD_POOL);
}

TEST(ThreadPool, DiscardFromInsideThePoolIsRefused) {
    int pool = 0;
    ASSERT_EQ(CmtNewThreadPool(1, &pool), CMT_SUCCESS);
    // Statics, because the lambda below must capture nothing to convert to the plain function
    // pointer the scheduler takes.
    static std::atomic<int> seen_status;
    static int the_pool;
    the_pool = pool;
    int id = 0;
    ASSERT_EQ(CmtScheduleThreadPoolFunctionAdv(
                  pool, [](void*) { seen_status = CmtDiscardThreadPool(the_pool, 0.0); return 0; }, nullptr, 0,
                  nullptr, 0, nullptr, 0, &id),
              CMT_SUCCESS);
    ASSERT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id, 30.0), CMT_SUCCESS);
    // A discard made by a function running on the pool itself is refused rather than left waiting
    // on its own thread.
    EXPECT_EQ(seen_status, CMT_ERR_CALLED_FROM_POOL);
    // The refusal leaves the pool live, so it can still be discarded from outside.
    EXPECT_EQ(CmtDiscardThreadPool(pool), CMT_SUCCESS);
}

TEST(ThreadPool, BadArgumentsAndMessages) {
    int pool = 0;
    // Zero threads and a null out-pointer are rejected, and pool handle 0 is bad for every call.
    EXPECT_EQ(CmtNewThreadPool(0, &pool), CMT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(CmtNewThreadPool(2, nullptr), CMT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(CmtScheduleThreadPoolFunctionAdv(0, Wait_At_Gate, nullptr, 0, nullptr, 0, nullptr, 0, nullptr),
              CMT_ERR_BAD_POOL);
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(0, 1, 0.0), CMT_ERR_BAD_POOL);
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(0, 1), CMT_ERR_BAD_POOL);
    EXPECT_EQ(CmtDiscardThreadPool(0), CMT_ERR_BAD_POOL);

    char message[CMT_MAX_MESSAGE_BUF_SIZE];
    // Fills the buffer with 'x' so the string comparison passes only if the copy wrote a
    // terminating null.
    std::memset(message, 'x', sizeof message);
    EXPECT_EQ(CmtGetErrorMessage(CMT_ERR_POOL_BUSY, message), CMT_SUCCESS);
    EXPECT_EQ(std::string(message), Cmt_Error_Text(CMT_ERR_POOL_BUSY));
    EXPECT_NE(std::string(message).find("still running"), std::string::npos);
    EXPECT_EQ(CmtGetErrorMessage(0, nullptr), CMT_ERR_BAD_ARGUMENT);
}

TEST(ThreadSafeVariables, ZeroedSetGetAndDiscard) {
    int h = 0;
    ASSERT_EQ(CmtNewTSV(100, &h), CMT_SUCCESS);
    char text[100];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(CmtGetTSV(h, text), CMT_SUCCESS);
    // A new variable reads back as all zero bytes, overwriting the 'x' fill.
    for (char c : text) ASSERT_EQ(c, 0);

    char value[100] = "IDENTIFY\n";
    ASSERT_EQ(CmtSetTSV(h, value), CMT_SUCCESS);
    char* p = nullptr;
    ASSERT_EQ(CmtGetTSVPtr(h, &p), CMT_SUCCESS);
    EXPECT_STREQ(p, "IDENTIFY\n");
    // Writes through the locked pointer; the copy below must see it.
    std::strcpy(p, "STOP\n");
    // The owner may use the copy calls while it holds the pointer.
    ASSERT_EQ(CmtGetTSV(h, text), CMT_SUCCESS);
    EXPECT_STREQ(text, "STOP\n");
    ASSERT_EQ(CmtReleaseTSVPtr(h), CMT_SUCCESS);
    // The lock is taken once, so a second release finds no owner.
    EXPECT_EQ(CmtReleaseTSVPtr(h), CMT_ERR_NOT_LOCK_OWNER);

    ASSERT_EQ(CmtDiscardTSV(h), CMT_SUCCESS);
    // A stale handle does nothing.
    EXPECT_EQ(CmtSetTSV(h, value), CMT_ERR_BAD_TSV);
    EXPECT_EQ(CmtGetTSV(h, text), CMT_ERR_BAD_TSV);
    EXPECT_EQ(CmtGetTSVPtr(h, &p), CMT_ERR_BAD_TSV);
    EXPECT_EQ(CmtReleaseTSVPtr(h), CMT_ERR_BAD_TSV);
    EXPECT_EQ(CmtDiscardTSV(h), CMT_ERR_BAD_TSV);
    // Handle 0 is rejected like a discarded one.
    EXPECT_EQ(CmtGetTSV(0, text), CMT_ERR_BAD_TSV);
    int h2 = 0;
    ASSERT_EQ(CmtNewTSV(4, &h2), CMT_SUCCESS);
    EXPECT_NE(h2, h);  // handles are never reused
    // A size of zero is rejected.
    EXPECT_EQ(CmtNewTSV(0, &h2), CMT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(CmtDiscardTSV(h2), CMT_SUCCESS);
}

TEST(ThreadSafeVariables, PointerLockExcludesOtherThreadsAcrossBlockingWork) {
    int h = 0;
    ASSERT_EQ(CmtNewTSV(4, &h), CMT_SUCCESS);
    int* p = nullptr;
    ASSERT_EQ(CmtGetTSVPtr(h, &p), CMT_SUCCESS);
    *p = 1;

    std::atomic<bool> other_done{false};
    std::atomic<int> other_release_status{0};
    auto other = std::async(std::launch::async, [&] {
        // Runs while the test thread holds the pointer lock, so it must fail as not the owner and
        // leave the lock in place.
        other_release_status = CmtReleaseTSVPtr(h);  // not the owner
        int v = 2;
        int status = CmtSetTSV(h, &v);  // waits for the owner
        other_done = true;
        return status;
    });
    // Hold the lock across a blocking wait, as the identity read does.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After 200 ms the set is still blocked, and the value written through the pointer is
    // untouched.
    EXPECT_FALSE(other_done);
    EXPECT_EQ(*p, 1);
    EXPECT_EQ(CmtReleaseTSVPtr(h), CMT_SUCCESS);
    // get() blocks until the set goes through after the release.
    EXPECT_EQ(other.get(), CMT_SUCCESS);
    EXPECT_EQ(other_release_status, CMT_ERR_NOT_LOCK_OWNER);
    int v = 0;
    ASSERT_EQ(CmtGetTSV(h, &v), CMT_SUCCESS);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(CmtDiscardTSV(h), CMT_SUCCESS);
}

TEST(ThreadSafeVariables, DiscardWaitsForTheHolder) {
    int h = 0;
    ASSERT_EQ(CmtNewTSV(4, &h), CMT_SUCCESS);
    int* p = nullptr;
    ASSERT_EQ(CmtGetTSVPtr(h, &p), CMT_SUCCESS);
    std::atomic<bool> discarded{false};
    auto other = std::async(std::launch::async, [&] {
        // Starts while the test thread holds the pointer lock.
        int status = CmtDiscardTSV(h);
        discarded = true;
        return status;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // 100 ms later the discard has still not returned.
    EXPECT_FALSE(discarded);
    *p = 7;  // still valid while held
    EXPECT_EQ(CmtReleaseTSVPtr(h), CMT_SUCCESS);
    // Once the lock is released the discard completes, and later calls on h report a bad handle.
    EXPECT_EQ(other.get(), CMT_SUCCESS);
    int v = 0;
    EXPECT_EQ(CmtGetTSV(h, &v), CMT_ERR_BAD_TSV);
}

// A pool left live while one of its functions runs (nothing told it to stop) does not hold up
// the end of the process: exit() waits for no pool thread.
TEST(ThreadPoolDeathTest, ExitDoesNotWaitForAFunctionThatStillRuns) {
    // The threadsafe style re-runs the test binary for the death test instead of forking this
    // multi-threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with code 7 while its pool function still runs, and the test expects exactly
    // that code.
    EXPECT_EXIT(
        {
            alarm(20); // a process that hangs dies of SIGALRM instead
            int pool = 0;
            CmtNewThreadPool(2, &pool);
            static Gate gate; // never released
            Schedule(pool, &gate);
            Wait_Started(gate);
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}
