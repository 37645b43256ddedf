/*
 * Runs posted jobs in order on one apartment thread, with the queue and the stop flag guarded by
 * one mutex.
 */
#include "ClientThread.h"

#include <windows.h>
#include <objbase.h>

namespace brisel3::test {

// mThread is declared last in the class, so the mutex, queue and flag exist before Loop uses them.
ClientThread::ClientThread() : mThread([this] { Loop(); }) {}

ClientThread::~ClientThread()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mWake.notify_one();
    mThread.join();
}

void ClientThread::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(mMutex);
        mJobs.push_back(std::move(job));
    }
    mWake.notify_one();
}

void ClientThread::Loop()
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mMutex);
            mWake.wait(lock, [this] { return mStop || !mJobs.empty(); });
            // Tests the queue and not mStop, so jobs still queued at destruction run first.
            if (mJobs.empty()) break;
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        // Runs with the mutex released, so Post does not wait for a job to end.
        job();
    }
    ::CoUninitialize();
}

}  // namespace brisel3::test
