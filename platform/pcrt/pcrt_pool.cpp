// pcrt_pool.cpp - the thread pool of the run-time, with one worker.
//
// The updater makes one pool of one thread and schedules one long function on it (the update
// sequence). A pool handle is 1; scheduled functions run in order on the worker thread. The
// active count covers the running function and those waiting.
#include "pcrt.h"
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
struct pool_job {
    ThreadFunctionPtr fn;
    void *data;
};
std::mutex pool_lock;
std::condition_variable pool_cv;
std::deque<pool_job> pool_jobs;
std::thread pool_thread;
bool pool_exists = false;
bool pool_stop = false;
int pool_active = 0;       // jobs waiting or running
int pool_next_id = 1;

void pool_worker()
{
    std::unique_lock<std::mutex> g(pool_lock);
    for (;;) {
        pool_cv.wait(g, [] { return pool_stop || !pool_jobs.empty(); });
        if (pool_jobs.empty())
            return;
        pool_job j = pool_jobs.front();
        pool_jobs.pop_front();
        g.unlock();
        j.fn(j.data);
        g.lock();
        pool_active--;
        pool_cv.notify_all();
    }
}
}  // namespace

int CmtNewThreadPool(int numberOfThreads, int *poolHandle)
{
    std::lock_guard<std::mutex> g(pool_lock);
    if (numberOfThreads != 1 || pool_exists || !poolHandle)
        return -1;
    pool_exists = true;
    pool_stop = false;
    pool_thread = std::thread(pool_worker);
    *poolHandle = 1;
    return 0;
}

int CmtScheduleThreadPoolFunction(int poolHandle, ThreadFunctionPtr function, void *data,
                                  int *functionId)
{
    std::lock_guard<std::mutex> g(pool_lock);
    if (poolHandle != 1 || !pool_exists || !function)
        return -1;
    pool_jobs.push_back({function, data});
    pool_active++;
    if (functionId)
        *functionId = pool_next_id++;
    pool_cv.notify_all();
    return 0;
}

int CmtGetThreadPoolAttribute(int poolHandle, int attribute, int *value)
{
    std::lock_guard<std::mutex> g(pool_lock);
    if (poolHandle != 1 || !pool_exists || !value)
        return -1;
    if (attribute != ATTR_TP_ACTIVE_FUNCTIONS)
        return -1;
    *value = pool_active;
    return 0;
}

int CmtSetThreadPoolAttribute(int poolHandle, int attribute, int)
{
    std::lock_guard<std::mutex> g(pool_lock);
    if (poolHandle != 1 || !pool_exists || attribute != ATTR_TP_PROCESS_EVENTS)
        return -1;
    return 0;
}

int CmtDiscardThreadPool(int poolHandle)
{
    {
        std::lock_guard<std::mutex> g(pool_lock);
        if (poolHandle != 1 || !pool_exists)
            return -1;
        pool_stop = true;
        pool_cv.notify_all();
    }
    // The worker finishes what was scheduled, then ends.
    pool_thread.join();
    std::lock_guard<std::mutex> g(pool_lock);
    pool_exists = false;
    pool_jobs.clear();
    pool_active = 0;
    return 0;
}

bool pcrt_pool_busy()
{
    std::lock_guard<std::mutex> g(pool_lock);
    return pool_active > 0;
}
