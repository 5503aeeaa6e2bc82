// Thread pool and thread-safe variables on std::thread, std::mutex and
// std::condition_variable. Handles and function ids are positive ints and are
// never reused; a stale or zero handle gives a negative status and does
// nothing. Statuses: 0 success, negative failure (CmtGetErrorMessage).
#pragma once

#include <string>

constexpr int CMT_SUCCESS = 0;
constexpr int CMT_ERR_BAD_ARGUMENT = -1;        // null output, size or count < 1
constexpr int CMT_ERR_BAD_POOL = -2;            // not the handle of a live pool
constexpr int CMT_ERR_BAD_FUNCTION_ID = -3;     // not a live function id of that pool
constexpr int CMT_ERR_TIMEOUT = -4;             // the function had not ended in time
constexpr int CMT_ERR_POOL_BUSY = -5;           // discard refused: a function still runs
constexpr int CMT_ERR_POOL_STOPPING = -6;       // the pool is being discarded
constexpr int CMT_ERR_CALLED_FROM_POOL = -7;    // a pool thread tried to discard its pool
constexpr int CMT_ERR_BAD_TSV = -8;             // not the handle of a live variable
constexpr int CMT_ERR_NOT_LOCK_OWNER = -9;      // release without a matching get
constexpr int CMT_ERR_THREAD_START = -10;       // the system refused a new thread

// Room CmtGetErrorMessage() needs in its buffer, including the final NUL.
constexpr int CMT_MAX_MESSAGE_BUF_SIZE = 256;

// How long CmtDiscardThreadPool() waits by default for running functions.
constexpr double CMT_DISCARD_WAIT_S = 2.0;

// The text for a status, copied (cut to CMT_MAX_MESSAGE_BUF_SIZE - 1 bytes and
// terminated) into `message`. Returns 0, or CMT_ERR_BAD_ARGUMENT for a null
// buffer. Cmt_Error_Text() is the same text as a std::string.
int CmtGetErrorMessage(int status, char* message);
std::string Cmt_Error_Text(int status);

// ---- Thread pool --------------------------------------------------------

// Creates a pool whose `max_threads` (>= 1) worker threads start at once.
int CmtNewThreadPool(int max_threads, int* pool);

// Runs fn(data) on a pool thread, queued until one is free. Priority,
// callback, event mask, callback data and thread id are accepted and
// ignored. The function id (> 0) goes to *function_id when given; keep it
// to wait for the function, then release it.
int CmtScheduleThreadPoolFunctionAdv(int pool, int (*fn)(void*), void* data, int priority,
                                     void* callback, int event_mask, void* callback_data,
                                     int thread_id, int* function_id);

// The calling thread's operating-system id.
int CmtGetCurrentThreadID();

// 0 once the function has returned; CMT_ERR_TIMEOUT when it still runs (or
// waits in the queue) after timeout_s seconds. A negative timeout waits
// without limit.
int CmtWaitForThreadPoolFunctionCompletion(int pool, int function_id, double timeout_s);

// Gives up a function id. A function that still runs goes on running, and
// the pool's discard still waits for it.
int CmtReleaseThreadPoolFunctionID(int pool, int function_id);

// Waits up to wait_s seconds for every scheduled function to end, then stops
// and joins the workers and invalidates the handle. When a function still
// runs it returns CMT_ERR_POOL_BUSY and the pool stays usable: call again.
int CmtDiscardThreadPool(int pool, double wait_s = CMT_DISCARD_WAIT_S);

// ---- Thread-safe variables ----------------------------------------------
// Each variable has its own lock. The lock is owned by a thread, may be taken
// again by its owner (it counts), and may be held across blocking calls.

// Creates a variable of size_bytes (>= 1) bytes, all zero.
int CmtNewTSV(int size_bytes, int* handle);

// Takes the variable's lock and stores a pointer to its bytes in the pointer
// variable that pointer_out points to (e.g. `int* p; CmtGetTSVPtr(h, &p);`).
int CmtGetTSVPtr(int handle, void* pointer_out);

// Gives back the lock taken by CmtGetTSVPtr() on this thread.
int CmtReleaseTSVPtr(int handle);

// Copies size bytes from src into the variable, under its lock.
int CmtSetTSV(int handle, const void* src);

// Copies the variable's size bytes into dest, under its lock.
int CmtGetTSV(int handle, void* dest);

// Discards the variable once no other thread holds its lock.
int CmtDiscardTSV(int handle);
