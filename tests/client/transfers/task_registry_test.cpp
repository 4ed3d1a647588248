/*
 * Drives AsyncTaskRegistry from the test thread while task bodies run on other threads. A task is
 * added to get an id, then started with a callable that receives a TaskControl. It is observed
 * through the running count, its done flag, its error and its attempt count. Checks that need a
 * body to have run first wait through Eventually. Cancelling is final: once CancelAllAndWait
 * returns, a queued task no longer starts. A task counts as done only when its body returned true.
 * A thrown exception becomes its error, and a later successful attempt empties it again.
 */
#include "client/transfers/task_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace {

// Waits (as a hang guard only) until the condition holds.
template <typename F> bool Eventually(F condition)
{
    // Thirty seconds is only a ceiling against a hang. The condition is polled once per
    // millisecond, so the loop normally ends at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(TaskRegistryTest, EmptyRegistryHasFinished)
{
    AsyncTaskRegistry registry;
    EXPECT_TRUE(registry.AllTasksFinished());
    EXPECT_EQ(registry.RunningTaskCount(), 0);
}

TEST(TaskRegistryTest, CountsRunningTasksAndCancelsThemOnRequest)
{
    AsyncTaskRegistry registry;
    std::atomic<int> started{0};
    // Each body counts its own start and then spins until the registry asks it to stop. It then
    // returns false, so it never counts as done.
    auto waitForCancel = [&started](const AsyncTaskRegistry::TaskControl &control) {
        ++started;
        while (!control.CancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    };
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(registry.StartTask(registry.AddTask(), waitForCancel));
    const int idle = registry.AddTask();  // queued, not started
    ASSERT_TRUE(Eventually([&] { return started == 2; }));
    EXPECT_EQ(registry.RunningTaskCount(), 2);
    EXPECT_FALSE(registry.AllTasksFinished());
    // Clearing is refused while tasks still run.
    EXPECT_FALSE(registry.ClearAsyncTasks());

    int pumps = 0;
    registry.CancelAllAndWait([&pumps] { ++pumps; });
    EXPECT_EQ(registry.RunningTaskCount(), 0);
    // Task 0 returned false when cancelled, so it is not done.
    EXPECT_FALSE(registry.TaskDone(0));
    // Nothing starts once the registry was cancelled.
    EXPECT_FALSE(registry.StartTask(idle, waitForCancel));
    EXPECT_TRUE(registry.ClearAsyncTasks());
    EXPECT_EQ(registry.AsyncTaskCount(), 0);
}

TEST(TaskRegistryTest, FinishedOnlyWhenEveryTaskSucceeded)
{
    AsyncTaskRegistry registry;
    const int ok = registry.AddTask();
    const int bad = registry.AddTask();
    ASSERT_TRUE(registry.StartTask(ok, [](const AsyncTaskRegistry::TaskControl &) { return true; }));
    // The exception's message becomes the task's error text, as TaskError shows below.
    ASSERT_TRUE(registry.StartTask(
        bad, [](const AsyncTaskRegistry::TaskControl &) -> bool { throw std::runtime_error("550 denied"); }));
    ASSERT_TRUE(Eventually([&] { return registry.RunningTaskCount() == 0; }));
    EXPECT_TRUE(registry.TaskDone(ok));
    EXPECT_FALSE(registry.TaskDone(bad));
    EXPECT_EQ(registry.TaskError(bad), "550 denied");
    EXPECT_FALSE(registry.AllTasksFinished());

    // A second attempt of the failed task.
    ASSERT_TRUE(registry.StartTask(bad, [](const AsyncTaskRegistry::TaskControl &) { return true; }));
    ASSERT_TRUE(Eventually([&] { return registry.RunningTaskCount() == 0; }));
    // The id keeps its attempt count across starts: one failed attempt, then one that succeeded.
    EXPECT_EQ(registry.TaskAttempts(bad), 2);
    EXPECT_EQ(registry.TaskError(bad), "");
    EXPECT_TRUE(registry.AllTasksFinished());
}
