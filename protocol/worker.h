#pragma once
// TMyThr drives one run: it polls the engine and carries every step change
// over to the wizard. One object per run; the engine owns and joins it.
#include <atomic>
#include <cstdint>
#include <thread>

#include "clock.h"
#include "wizard_bridge.h"

namespace vurn {

class TDataMod;

inline constexpr std::uint32_t kPollMs = 20;
inline constexpr std::uint32_t kProgrammingPollMs = 2;

class TMyThr {
public:
    TMyThr(TDataMod& mod, WizardBridge& wizard, Clock& clock);
    ~TMyThr();
    TMyThr(const TMyThr&) = delete;
    TMyThr& operator=(const TMyThr&) = delete;

    // Runs Execute on a thread of its own.
    void start();
    void join();
    // True once the poll loop has been left (or never started).
    bool finished() const { return finished_.load(); }

    void Execute();
    // One pass of the loop: wait (for the poll interval, or less when bytes
    // arrive or the last pass changed the step), dispatch, act on a changed
    // step. False when the run has ended.
    bool poll();

    // Shows the step the poll found.
    void mirrorStep(std::uint8_t code);
    void showProgress();
    void askConfirmation();

    std::uint32_t sleepInterval() const { return sleepInterval_; }

private:
    void actOnStep(std::uint8_t code, bool& recordStep);
    void failRun(const std::string& reason);

    TDataMod& mod_;
    WizardBridge& wizard_;
    Clock& clock_;
    std::uint32_t sleepInterval_ = kPollMs;
    std::uint8_t lastStep_ = 0;
    std::int32_t lastProgress_ = 0;
    bool step27Shown_ = false;
    // The engine entered its first step just before the worker started.
    bool pollAtOnce_ = true;
    std::atomic<bool> finished_{true};
    std::thread thread_;
};

}  // namespace vurn
