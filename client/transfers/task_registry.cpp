/*
 * Runs each task body on its own thread and keeps per-task atomic done and running marks that the
 * window thread polls. A shared cancel flag, which is never reset, reaches the bodies through
 * TaskControl. CancelAllAndWait sets it, waits and joins, and tasks may be cleared only after
 * every worker has ended.
 */
#include "client/transfers/task_registry.h"

#include <chrono>
#include <exception>

AsyncTaskRegistry::AsyncTaskRegistry() = default;

AsyncTaskRegistry::~AsyncTaskRegistry()
{
    CancelAllAndWait({});
}

int AsyncTaskRegistry::AddTask()
{
    // Tasks are held by pointer, so a worker's reference to its Task stays valid while the vector
    // grows.
    tasks_.push_back(std::make_unique<Task>());
    return static_cast<int>(tasks_.size()) - 1;
}

void AsyncTaskRegistry::JoinFinished(Task &task)
{
    if (task.worker.joinable() && !task.running.load())
        task.worker.join();
}

bool AsyncTaskRegistry::StartTask(int index, TaskBody body)
{
    Task &task = *tasks_.at(static_cast<size_t>(index));
    if (cancel_.load() || task.running.load())
        return false;
    // The previous run's thread has to be joined before a new std::thread is assigned, since
    // replacing a joinable thread terminates the process.
    JoinFinished(task);
    ++task.attempts;
    task.done.store(false);
    // running is set before the thread starts, so RunningTaskCount counts the task at once.
    task.running.store(true);
    task.error.clear();
    task.worker = std::thread([&task, this, body = std::move(body)] {
        bool ok = false;
        // Every exception is caught inside the worker, because one escaping the thread function
        // would terminate the process.
        try {
            ok = body(TaskControl(cancel_));
        } catch (const std::exception &e) {
            task.error = e.what();
        } catch (...) {
            task.error = "unknown error";
        }
        task.done.store(ok);
        task.running.store(false);
    });
    return true;
}

int AsyncTaskRegistry::RunningTaskCount() const
{
    int count = 0;
    for (const auto &task : tasks_)
        if (task->running.load())
            ++count;
    return count;
}

bool AsyncTaskRegistry::AllTasksFinished() const
{
    // A task that failed or never started is not done, so it also makes this false.
    for (const auto &task : tasks_)
        if (!task->done.load() || task->running.load())
            return false;
    return true;
}

bool AsyncTaskRegistry::TaskDone(int index) const
{
    return tasks_.at(static_cast<size_t>(index))->done.load();
}

bool AsyncTaskRegistry::TaskRunning(int index) const
{
    return tasks_.at(static_cast<size_t>(index))->running.load();
}

int AsyncTaskRegistry::TaskAttempts(int index) const
{
    return tasks_.at(static_cast<size_t>(index))->attempts;
}

std::string AsyncTaskRegistry::TaskError(int index) const
{
    const Task &task = *tasks_.at(static_cast<size_t>(index));
    return task.running.load() ? std::string() : task.error;
}

void AsyncTaskRegistry::CancelAllAndWait(const std::function<void()> &pump)
{
    cancel_.store(true);
    while (RunningTaskCount() > 0) {
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto &task : tasks_)
        if (task->worker.joinable())
            task->worker.join();
}

bool AsyncTaskRegistry::ClearAsyncTasks()
{
    if (RunningTaskCount() > 0)
        return false;
    // Destroying a joinable std::thread terminates, so finished workers are joined before the
    // tasks go.
    for (auto &task : tasks_)
        JoinFinished(*task);
    tasks_.clear();
    return true;
}
