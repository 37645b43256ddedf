#pragma once
// A client thread with its own single-threaded apartment that runs the tasks handed to it, one
// at a time, while the handing thread waits.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace brisel3::test {

class ClientThread {
public:
    ClientThread();
    // Ends the thread (leaving its apartment first) and waits for it.
    ~ClientThread();
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;

    // Runs the task on the thread and returns when it is done.
    void Run(std::function<void()> task);

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace brisel3::test
