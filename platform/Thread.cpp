/*
 * Runs one body at a time on a std::thread and stops it by cooperation. RequestStop sets a flag
 * and wakes WaitForStop; the body must notice and return before Join can finish. After a join,
 * Start may be called again.
 */
#include "platform/Thread.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>

Thread::~Thread()
{
    RequestStop();
    if (worker.joinable() && worker.get_id() == std::this_thread::get_id()) {
        // Destroyed by its own worker: joining would deadlock, so let it run out.
        worker.detach();
        return;
    }
    Join();
}

bool Thread::Start(std::function<void(Thread&)> body)
{
    if (!body || worker.joinable()) return false;
    // Clears the last run's request before the new worker exists, so the body cannot see a stale
    // one.
    stopFlag.store(false, std::memory_order_release);
    try {
        worker = std::thread(Run, std::ref(*this), std::move(body));
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "cannot start thread: %s\n", e.what());
        return false;
    }
    return true;
}

void Thread::Run(Thread& self, const std::function<void(Thread&)>& body)
{
    // An escaping exception would terminate the whole process.
    try {
        body(self);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thread ended by an exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "thread ended by an unknown exception\n");
    }
}

void Thread::RequestStop()
{
    {
        // Without the lock, the flag could change between a waiter's check and its sleep, and the
        // wake-up would be missed until the timeout.
        std::lock_guard<std::mutex> lock(stopMutex);
        stopFlag.store(true, std::memory_order_release);
    }
    stopSignal.notify_all();
}

bool Thread::WaitForStop(int milliseconds)
{
    std::unique_lock<std::mutex> lock(stopMutex);
    // Zero or less only polls the flag.
    if (milliseconds > 0)
        stopSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return StopRequested(); });
    return StopRequested();
}

void Thread::Join()
{
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}
