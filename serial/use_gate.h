#pragma once
// Keeps a port's handle valid while calls on other threads use it: close()
// refuses new uses, wakes the current ones and waits until they have ended,
// so the handle can then be released without pulling it from under a call.
#include <condition_variable>
#include <mutex>

namespace vurn::serialio {

class UseGate {
public:
    class Use {
    public:
        explicit Use(UseGate& gate) : gate_(gate) {
            std::lock_guard lock(gate_.mutex_);
            ok_ = !gate_.closed_;
            if (ok_) ++gate_.users_;
        }
        ~Use() {
            if (!ok_) return;
            std::lock_guard lock(gate_.mutex_);
            if (--gate_.users_ == 0) gate_.idle_.notify_all();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        // False once the gate is closed: the handle must not be touched.
        explicit operator bool() const { return ok_; }

    private:
        UseGate& gate_;
        bool ok_ = false;
    };

    // False when it was closed already. `wake` runs once, under the gate's
    // lock, to make blocked uses return soon.
    template <class Wake>
    bool close(Wake&& wake) {
        std::unique_lock lock(mutex_);
        if (closed_) return false;
        closed_ = true;
        wake();
        idle_.wait(lock, [this] { return users_ == 0; });
        return true;
    }

    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int users_ = 0;
    bool closed_ = false;
};

}  // namespace vurn::serialio
