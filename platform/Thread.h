// A worker thread that is stopped by request and joined, never killed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class Thread {
public:
    Thread() = default;
    // Requests a stop and joins: the worker must honour StopRequested() promptly.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs body on a new thread; refused while an earlier worker has not been joined.
    bool Start(std::function<void(Thread&)> body);
    void RequestStop();
    bool StopRequested() const { return stopFlag.load(std::memory_order_acquire); }
    // Waits up to the given time, ending early on a stop request; true when a stop was requested.
    bool WaitForStop(int milliseconds);
    // Returns at once when called from the worker itself.
    void Join();
    bool Joinable() const { return worker.joinable(); }

private:
    static void Run(Thread& self, const std::function<void(Thread&)>& body);

    std::thread worker;
    std::atomic<bool> stopFlag{false};
    std::mutex stopMutex;
    std::condition_variable stopSignal;
};
