/*
 * Runs functions on fixed sets of worker threads. Each pool's workers take shared Function_Records
 * from a queue guarded by the pool's mutex, run them without holding it, then mark them done and
 * signal done_cv. Pools are found by handle in a global map; every call holds a shared_ptr copy,
 * so a pool that is discarded meanwhile stays alive until the call returns. Discarding waits until
 * unfinished reaches zero, sets stopping, removes the handle and joins the workers.
 */
#include "platform/threads/threads.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Shared by the queue and the id map, so a function whose id was released still runs; done is
// written only under the pool's mutex.
struct Function_Record {
    int id = 0;
    int (*fn)(void*) = nullptr;
    void* data = nullptr;
    bool done = false;
};

struct Pool {
    std::mutex m;
    std::condition_variable work_cv;
    std::condition_variable done_cv;
    std::deque<std::shared_ptr<Function_Record>> queue;
    std::unordered_map<int, std::shared_ptr<Function_Record>> ids;  // not yet released
    // Raised at scheduling and lowered only after fn returns; releasing an id does not change it,
    // so a discard also waits for released functions.
    int unfinished = 0;  // queued or running, released or not
    bool stopping = false;
    std::vector<std::thread> workers;

    void Worker() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // The predicate guards against spurious wake-ups; a stopping worker keeps taking
            // queued work and leaves only once the queue is empty.
            work_cv.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping, nothing left
            std::shared_ptr<Function_Record> record = queue.front();
            queue.pop_front();
            // Unlocked while fn runs so other workers, schedulers and waiters can go on; fn's
            // return value is ignored.
            lock.unlock();
            record->fn(record->data);
            lock.lock();
            record->done = true;
            --unfinished;
            // notify_all because waiters on different ids and the discard all share done_cv.
            done_cv.notify_all();
        }
    }

    // Reads workers without the lock; the vector is filled only before the pool's handle is
    // published.
    bool Is_Worker(std::thread::id id) const {
        return std::any_of(workers.begin(), workers.end(),
                           [id](const std::thread& t) { return t.get_id() == id; });
    }

    void Stop_And_Join() {
        {
            std::lock_guard<std::mutex> lock(m);
            stopping = true;
        }
        work_cv.notify_all();
        for (std::thread& t : workers)
            if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    }

    ~Pool() {
        // Only a discarded pool, or one that never started, is destroyed: its workers end here.
        Stop_And_Join();
        for (std::thread& t : workers)
            if (t.joinable()) t.detach();
    }
};

std::mutex g_pools_mutex;
// The live pools. The map is never destroyed: a pool still live when the process ends (its
// owner never discarded it) keeps its threads to the end, since a destructor at exit() that
// joined them would wait for ever on a function nothing tells to stop.
std::map<int, std::shared_ptr<Pool>>& g_pools = *new std::map<int, std::shared_ptr<Pool>>;
// Both counters start at 1 and only grow, so 0 is never a valid handle or id.
std::atomic<int> g_next_pool{1};
std::atomic<int> g_next_function{1};

std::shared_ptr<Pool> Find_Pool(int handle) {
    std::lock_guard<std::mutex> lock(g_pools_mutex);
    auto it = g_pools.find(handle);
    // A copy of the shared_ptr, so the pool stays alive after the map lock is released.
    return it == g_pools.end() ? nullptr : it->second;
}

// Waits on cv until pred holds; a negative timeout waits without limit.
template <class Pred>
bool Wait_For(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double timeout_s,
              Pred pred) {
    if (timeout_s < 0) {
        cv.wait(lock, pred);
        return true;
    }
    // The cap (about 31 years) keeps a huge or infinite timeout convertible to a clock duration.
    return cv.wait_for(lock, std::chrono::duration<double>(std::min(timeout_s, 1e9)), pred);
}

}  // namespace

std::string Cmt_Error_Text(int status) {
    switch (status) {
    case CMT_SUCCESS: return "No error";
    case CMT_ERR_BAD_ARGUMENT: return "An argument is not valid (null output, or a size or thread count below 1)";
    case CMT_ERR_BAD_POOL: return "The thread pool handle is not that of a live pool";
    case CMT_ERR_BAD_FUNCTION_ID: return "The function id is not a live id of this thread pool";
    case CMT_ERR_TIMEOUT: return "The thread pool function had not finished when the wait timed out";
    case CMT_ERR_POOL_BUSY: return "The thread pool cannot be discarded while one of its functions is still running";
    case CMT_ERR_POOL_STOPPING: return "The thread pool is being discarded";
    case CMT_ERR_CALLED_FROM_POOL: return "A thread pool cannot be discarded from one of its own threads";
    case CMT_ERR_BAD_TSV: return "The thread safe variable handle is not that of a live variable";
    case CMT_ERR_NOT_LOCK_OWNER: return "The thread safe variable's pointer was released by a thread that does not hold it";
    case CMT_ERR_THREAD_START: return "The operating system could not start a new thread";
    default: return "Unknown thread library status";
    }
}

int CmtGetErrorMessage(int status, char* message) {
    if (message == nullptr) return CMT_ERR_BAD_ARGUMENT;
    std::string text = Cmt_Error_Text(status);
    // The caller's buffer must hold CMT_MAX_MESSAGE_BUF_SIZE bytes; longer text is cut to 255
    // bytes plus the NUL.
    size_t n = std::min(text.size(), static_cast<size_t>(CMT_MAX_MESSAGE_BUF_SIZE - 1));
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
    return CMT_SUCCESS;
}

int CmtNewThreadPool(int max_threads, int* pool) {
    if (pool == nullptr || max_threads < 1) return CMT_ERR_BAD_ARGUMENT;
    auto p = std::make_shared<Pool>();
    try {
        // Workers hold a raw pointer; the pool is never destroyed before they are stopped and
        // joined. When a thread cannot start, the ones already running are stopped and joined
        // before p is released.
        for (int i = 0; i < max_threads; ++i) p->workers.emplace_back([raw = p.get()] { raw->Worker(); });
    } catch (const std::system_error&) {
        p->Stop_And_Join();
        return CMT_ERR_THREAD_START;
    }
    // The handle is taken only after every thread has started, so a failed creation uses up no
    // handle.
    int handle = g_next_pool.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(g_pools_mutex);
        g_pools[handle] = p;
    }
    *pool = handle;
    return CMT_SUCCESS;
}

int CmtScheduleThreadPoolFunctionAdv(int pool, int (*fn)(void*), void* data, int, void*, int,
                                     void*, int, int* function_id) {
    if (fn == nullptr) return CMT_ERR_BAD_ARGUMENT;
    std::shared_ptr<Pool> p = Find_Pool(pool);
    if (!p) return CMT_ERR_BAD_POOL;
    auto record = std::make_shared<Function_Record>();
    record->id = g_next_function.fetch_add(1);
    record->fn = fn;
    record->data = data;
    {
        std::lock_guard<std::mutex> lock(p->m);
        // Checked under the pool's lock, so a discard that won after Find_Pool() still refuses new
        // work and nothing is queued after its wait ends.
        if (p->stopping) return CMT_ERR_POOL_STOPPING;
        p->queue.push_back(record);
        // The record stays in ids after it finishes, until it is released, so a later wait returns
        // success at once.
        p->ids[record->id] = record;
        ++p->unfinished;
    }
    p->work_cv.notify_one();
    if (function_id) *function_id = record->id;
    return CMT_SUCCESS;
}

// The kernel's thread id, not std::thread::id.
int CmtGetCurrentThreadID() { return static_cast<int>(::gettid()); }

int CmtWaitForThreadPoolFunctionCompletion(int pool, int function_id, double timeout_s) {
    std::shared_ptr<Pool> p = Find_Pool(pool);
    if (!p) return CMT_ERR_BAD_POOL;
    std::unique_lock<std::mutex> lock(p->m);
    auto it = p->ids.find(function_id);
    if (it == p->ids.end()) return CMT_ERR_BAD_FUNCTION_ID;
    // Held by shared_ptr, so a release that erases the id during the wait leaves the record valid.
    std::shared_ptr<Function_Record> record = it->second;
    if (!Wait_For(p->done_cv, lock, timeout_s, [&] { return record->done; })) return CMT_ERR_TIMEOUT;
    return CMT_SUCCESS;
}

int CmtReleaseThreadPoolFunctionID(int pool, int function_id) {
    std::shared_ptr<Pool> p = Find_Pool(pool);
    if (!p) return CMT_ERR_BAD_POOL;
    std::lock_guard<std::mutex> lock(p->m);
    return p->ids.erase(function_id) ? CMT_SUCCESS : CMT_ERR_BAD_FUNCTION_ID;
}

int CmtDiscardThreadPool(int pool, double wait_s) {
    std::shared_ptr<Pool> p = Find_Pool(pool);
    if (!p) return CMT_ERR_BAD_POOL;
    // A worker waiting here would never see unfinished reach zero, since its own function counts.
    if (p->Is_Worker(std::this_thread::get_id())) return CMT_ERR_CALLED_FROM_POOL;
    {
        std::unique_lock<std::mutex> lock(p->m);
        if (p->stopping) return CMT_ERR_POOL_STOPPING;
        // A negative wait_s becomes 0, so unlike the other waits a discard never waits without
        // limit; it just checks once.
        if (!Wait_For(p->done_cv, lock, std::max(wait_s, 0.0), [&] { return p->unfinished == 0; }))
            return CMT_ERR_POOL_BUSY;
        // The wait released the lock, so another discard may have set stopping.
        if (p->stopping) return CMT_ERR_POOL_STOPPING;  // another discard won meanwhile
        p->stopping = true;
    }
    {
        std::lock_guard<std::mutex> lock(g_pools_mutex);
        // Removed before joining so new lookups get CMT_ERR_BAD_POOL; p keeps the pool alive, and
        // its destructor later finds the threads already joined.
        g_pools.erase(pool);
    }
    p->Stop_And_Join();
    return CMT_SUCCESS;
}
