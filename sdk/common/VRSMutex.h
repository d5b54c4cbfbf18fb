// Mutexes the compiler can check. Clang's thread-safety analysis
// (-Wthread-safety) proves, at every use, that a member marked VRS_GUARDED_BY(m) is
// touched only with m held, that a function marked VRS_REQUIRES(m) is called only
// with m held, and that locks marked VRS_ACQUIRED_BEFORE are taken in that order.
// Other compilers see plain mutexes.
//
// VRSMutex and VRSRecursiveMutex lock like std::mutex and std::recursive_mutex;
// VRSLock holds one for a scope and may let it go and take it again (the image
// wait does). A condition variable waits on the underlying std::mutex (Native()),
// inside a function that states which lock it holds.
#pragma once

#include <mutex>

#if defined(__clang__)
#define VRS_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define VRS_THREAD_ATTRIBUTE(x)
#endif

#define VRS_CAPABILITY(x) VRS_THREAD_ATTRIBUTE(capability(x))
#define VRS_SCOPED_CAPABILITY VRS_THREAD_ATTRIBUTE(scoped_lockable)
#define VRS_GUARDED_BY(x) VRS_THREAD_ATTRIBUTE(guarded_by(x))
#define VRS_PT_GUARDED_BY(x) VRS_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define VRS_ACQUIRED_BEFORE(...) VRS_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define VRS_ACQUIRED_AFTER(...) VRS_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define VRS_REQUIRES(...) VRS_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define VRS_ACQUIRE(...) VRS_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define VRS_RELEASE(...) VRS_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define VRS_TRY_ACQUIRE(...) VRS_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define VRS_EXCLUDES(...) VRS_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define VRS_RETURN_CAPABILITY(x) VRS_THREAD_ATTRIBUTE(lock_returned(x))
#define VRS_NO_THREAD_SAFETY_ANALYSIS VRS_THREAD_ATTRIBUTE(no_thread_safety_analysis)

class VRS_CAPABILITY("mutex") VRSMutex {
  public:
    void lock() VRS_ACQUIRE() { m_.lock(); }
    void unlock() VRS_RELEASE() { m_.unlock(); }
    bool try_lock() VRS_TRY_ACQUIRE(true) { return m_.try_lock(); }
    // For a condition variable's wait, with this mutex held by the caller.
    std::mutex& Native() VRS_RETURN_CAPABILITY(this) { return m_; }

  private:
    std::mutex m_;
};

class VRS_CAPABILITY("mutex") VRSRecursiveMutex {
  public:
    void lock() VRS_ACQUIRE() { m_.lock(); }
    void unlock() VRS_RELEASE() { m_.unlock(); }
    bool try_lock() VRS_TRY_ACQUIRE(true) { return m_.try_lock(); }

  private:
    std::recursive_mutex m_;
};

// Holds a mutex for its scope; Unlock and Lock let it go and take it again.
template <class Mutex>
class VRS_SCOPED_CAPABILITY VRSLock {
  public:
    explicit VRSLock(Mutex& m) VRS_ACQUIRE(m) : m_(m) { m_.lock(); }
    // Taken later, by Lock.
    VRSLock(Mutex& m, std::defer_lock_t) VRS_EXCLUDES(m) : m_(m), held_(false) {}
    ~VRSLock() VRS_RELEASE() {
        if (held_) m_.unlock();
    }
    void Lock() VRS_ACQUIRE() {
        m_.lock();
        held_ = true;
    }
    void Unlock() VRS_RELEASE() {
        held_ = false;
        m_.unlock();
    }
    VRSLock(const VRSLock&) = delete;
    VRSLock& operator=(const VRSLock&) = delete;

  private:
    Mutex& m_;
    bool held_ = true;
};
