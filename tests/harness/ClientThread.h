#pragma once
// A client thread of its own for a test, in its own single-threaded apartment: the library's
// per-thread state starts afresh on it and lasts until the object goes. Call runs a function
// there, one at a time, and hands back its result or its exception.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace brisel3::test {

class ClientThread {
public:
    ClientThread();
    ~ClientThread();
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;

    template <typename F>
    auto Call(F&& f) -> std::invoke_result_t<F&>
    {
        std::packaged_task<std::invoke_result_t<F&>()> task(std::forward<F>(f));
        auto result = task.get_future();
        Post([&task] { task(); });
        return result.get();
    }

private:
    void Post(std::function<void()> job);
    void Loop();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mJobs;
    bool mStop = false;
    std::thread mThread;
};

}  // namespace brisel3::test
