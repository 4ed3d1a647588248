#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The registry of background transfer tasks. Each task runs on a worker
// thread of its own; the window thread reads the tasks' done and running
// marks (atomics, no locks) and may ask every worker to stop and wait for it,
// which the close of the main window does before anything the workers use
// is freed.
class AsyncTaskRegistry {
public:
    // What a running task sees of the registry.
    class TaskControl {
    public:
        bool CancelRequested() const { return cancel_.load(std::memory_order_relaxed); }

    private:
        friend class AsyncTaskRegistry;
        explicit TaskControl(const std::atomic<bool> &cancel) : cancel_(cancel) { }
        const std::atomic<bool> &cancel_;
    };
    // The body of a task; true when its work succeeded.
    using TaskBody = std::function<bool(const TaskControl &)>;

    AsyncTaskRegistry();
    ~AsyncTaskRegistry();  // cancels and waits for every worker
    AsyncTaskRegistry(const AsyncTaskRegistry &) = delete;
    AsyncTaskRegistry &operator=(const AsyncTaskRegistry &) = delete;

    // Appends a task that has not started; its index.
    int AddTask();
    // Starts a worker thread for a task that is not running. False when the
    // task is running already or the registry is shutting down.
    bool StartTask(int index, TaskBody body);

    int AsyncTaskCount() const { return static_cast<int>(tasks_.size()); }
    int RunningTaskCount() const;
    // True when there is no task or every task is done and not running.
    bool AllTasksFinished() const;
    bool TaskDone(int index) const;
    bool TaskRunning(int index) const;
    int TaskAttempts(int index) const;
    // Why the last run of a task that is no longer running failed by an
    // exception; empty otherwise.
    std::string TaskError(int index) const;

    // Asks every worker to stop and waits until all have ended, calling
    // pump between polls so that the window thread keeps serving the calls
    // the workers queue onto it. No task starts afterwards.
    void CancelAllAndWait(const std::function<void()> &pump);
    // Removes every task; only when none runs. False otherwise.
    bool ClearAsyncTasks();

private:
    struct Task {
        std::atomic<bool> done{false};
        std::atomic<bool> running{false};
        int attempts = 0;
        std::string error;  // written by the worker before running is cleared
        std::thread worker;
    };
    void JoinFinished(Task &task);

    std::vector<std::unique_ptr<Task>> tasks_;
    std::atomic<bool> cancel_{false};
};
