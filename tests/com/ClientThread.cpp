/*
 * Runs tasks one at a time on a thread of its own inside a COM apartment. One mutex and one
 * condition variable serve both sides: a filled task_ is work for the loop, and its emptying tells
 * the waiting Run that the work is done.
 */
#include "ClientThread.h"

#include <windows.h>
#include <objbase.h>

namespace brisel3::test {

ClientThread::ClientThread() : thread_([this] { Loop(); }) {}

ClientThread::~ClientThread()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ClientThread::Run(std::function<void()> task)
{
    std::unique_lock lock(mutex_);
    task_ = std::move(task);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !task_; });
}

void ClientThread::Loop()
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || task_; });
        if (task_) {
            // The task runs unlocked; task_ stays filled meanwhile, so Run keeps waiting.
            lock.unlock();
            task_();
            lock.lock();
            task_ = nullptr;
            changed_.notify_all();
        } else if (stop_) {
            break;
        }
    }
    lock.unlock();
    ::CoUninitialize();
}

}  // namespace brisel3::test
