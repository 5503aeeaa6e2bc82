/*
 * Keeps byte buffers that threads share, each made by size, found by an integer handle in a global
 * map, and guarded by its own owner lock that the holding thread may take again and keep across
 * calls. CmtSetTSV and CmtGetTSV copy the whole buffer in or out under that lock. CmtGetTSVPtr
 * takes the lock and returns the buffer's address, and the same thread must end it with
 * CmtReleaseTSVPtr, because Unlock refuses any thread that is not the owner. CmtDiscardTSV waits
 * for other holders, marks the variable discarded so that waiting threads fail, and drops its
 * handle.
 */
#include "platform/threads/threads.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A variable's bytes behind an owned, counting lock: the owner may take it
// again and may hold it across blocking calls; other threads wait.
struct Tsv {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;
    int depth = 0;
    bool discarded = false;
    std::vector<unsigned char> bytes;

    bool Free_For_Me(std::thread::id me) const { return depth == 0 || owner == me; }

    bool Lock() {
        std::unique_lock<std::mutex> lock(m);
        std::thread::id me = std::this_thread::get_id();
        // Blocks while another thread holds the lock. A discard also ends the wait, so threads
        // blocked here return false instead of waiting forever.
        cv.wait(lock, [&] { return discarded || Free_For_Me(me); });
        if (discarded) return false;
        owner = me;
        ++depth;
        return true;
    }

    bool Unlock() {
        std::lock_guard<std::mutex> lock(m);
        if (depth == 0 || owner != std::this_thread::get_id()) return false;
        if (--depth == 0) {
            owner = std::thread::id();
            cv.notify_all();
        }
        return true;
    }
};

std::mutex g_tsv_mutex;
std::map<int, std::shared_ptr<Tsv>> g_tsvs;
std::atomic<int> g_next_tsv{1};

std::shared_ptr<Tsv> Find_Tsv(int handle) {
    std::lock_guard<std::mutex> lock(g_tsv_mutex);
    auto it = g_tsvs.find(handle);
    return it == g_tsvs.end() ? nullptr : it->second;
}

// Runs op(bytes) under the variable's lock.
template <class Op>
int With_Lock(int handle, Op op) {
    std::shared_ptr<Tsv> tsv = Find_Tsv(handle);
    // A handle that is not in the map and a variable discarded while this thread waited both give
    // CMT_ERR_BAD_TSV.
    if (!tsv || !tsv->Lock()) return CMT_ERR_BAD_TSV;
    op(tsv->bytes);
    tsv->Unlock();
    return CMT_SUCCESS;
}

}  // namespace

int CmtNewTSV(int size_bytes, int* handle) {
    if (handle == nullptr || size_bytes < 1) return CMT_ERR_BAD_ARGUMENT;
    auto tsv = std::make_shared<Tsv>();
    tsv->bytes.assign(static_cast<size_t>(size_bytes), 0);
    int h = g_next_tsv.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(g_tsv_mutex);
        g_tsvs[h] = tsv;
    }
    *handle = h;
    return CMT_SUCCESS;
}

int CmtGetTSVPtr(int handle, void* pointer_out) {
    if (pointer_out == nullptr) return CMT_ERR_BAD_ARGUMENT;
    std::shared_ptr<Tsv> tsv = Find_Tsv(handle);
    if (!tsv || !tsv->Lock()) return CMT_ERR_BAD_TSV;
    void* data = tsv->bytes.data();
    // Copies the address itself into the caller's pointer variable, so pointer_out must point at a
    // pointer-sized variable. The lock stays held after the return.
    std::memcpy(pointer_out, &data, sizeof data);
    return CMT_SUCCESS;
}

int CmtReleaseTSVPtr(int handle) {
    std::shared_ptr<Tsv> tsv = Find_Tsv(handle);
    if (!tsv) return CMT_ERR_BAD_TSV;
    return tsv->Unlock() ? CMT_SUCCESS : CMT_ERR_NOT_LOCK_OWNER;
}

int CmtSetTSV(int handle, const void* src) {
    if (src == nullptr) return CMT_ERR_BAD_ARGUMENT;
    return With_Lock(handle, [src](std::vector<unsigned char>& bytes) {
        std::memcpy(bytes.data(), src, bytes.size());
    });
}

int CmtGetTSV(int handle, void* dest) {
    if (dest == nullptr) return CMT_ERR_BAD_ARGUMENT;
    return With_Lock(handle, [dest](std::vector<unsigned char>& bytes) {
        std::memcpy(dest, bytes.data(), bytes.size());
    });
}

int CmtDiscardTSV(int handle) {
    std::shared_ptr<Tsv> tsv = Find_Tsv(handle);
    if (!tsv) return CMT_ERR_BAD_TSV;
    {
        // Wait until no other thread holds the variable, then retire it;
        // threads still waiting for it get CMT_ERR_BAD_TSV.
        std::unique_lock<std::mutex> lock(tsv->m);
        std::thread::id me = std::this_thread::get_id();
        tsv->cv.wait(lock, [&] { return tsv->discarded || tsv->Free_For_Me(me); });
        if (tsv->discarded) return CMT_ERR_BAD_TSV;
        tsv->discarded = true;
        // Clears any nested holds by this thread, so the retired variable has no owner.
        tsv->depth = 0;
        tsv->owner = std::thread::id();
        tsv->cv.notify_all();
    }
    std::lock_guard<std::mutex> lock(g_tsv_mutex);
    g_tsvs.erase(handle);
    return CMT_SUCCESS;
}
