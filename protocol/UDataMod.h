#pragma once
// The data module: owns the conversation with the module as a machine of
// numbered steps. The worker (TMyThr) calls dispatch() once per poll; the GUI
// thread starts and aborts runs and feeds received bytes in through
// CommRxCharSignal. Nothing here touches a window: every user-visible effect
// goes through the WizardBridge, which hands it to the GUI thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "clock.h"
#include "comm_port.h"
#include "isp_stage.h"
#include "package.h"
#include "run_report.h"
#include "wake_signal.h"
#include "wizard_bridge.h"
#include "worker.h"

namespace vurn {



inline constexpr std::int32_t kRxBufferSize = 1024;

class TDataMod {
public:
    TDataMod(CommPort& comm, WizardBridge& wizard, Clock& clock, const TFirmWare& firmware,
             const TLineList& lines, IspStage& isp);
    // The same engine with the package identity given directly (tests, the
    // fault simulation).
    TDataMod(CommPort& comm, WizardBridge& wizard, Clock& clock, TFirmInfo package,
             const TLineList& lines, IspStage& isp);
    // Ends any run and joins its worker. While the worker may be waiting for a
    // hand-over, the GUI thread must keep serving hand-overs until this returns
    // (destroy the engine from another thread, or after the worker has ended).
    ~TDataMod();
    TDataMod(const TDataMod&) = delete;
    TDataMod& operator=(const TDataMod&) = delete;

    CommPort& Comm;

    // ---- run control (GUI thread unless said otherwise)
    bool startProc();
    // The user's abort (any thread): ends the run while the module is being
    // programmed. From step 31 on the module runs its application again and
    // the run finishes by itself (the ISP stage included): refused, false.
    bool breakProc();
    void endProc();    // any thread
    // A window that closes (any thread): ends the run, whatever its step,
    // so that its ISP stage never starts once nobody sees it. False, and
    // nothing changed, when the ISP stage is already running: the tool holds
    // the port and ends by itself.
    bool closeRun();
    // After a run that ended with its events removed (step 32), runs the ISP
    // stage that such a run leaves out, on a worker of its own. False when a
    // run is in progress or the engine does not rest at step 32.
    bool startIspStage();
    // True while the worker of the latest run has not left its loop.
    bool workerActive() const;
    // True while a run is marked running or its worker has not left its loop.
    // Reads only the run flags, so the GUI thread may ask while the worker
    // writes the rest of the run's state.
    bool runActive() const { return state_.running || workerActive(); }
    // Blocks until the latest run's worker has left its loop and joins it.
    // Must not be called on the GUI thread while the worker may hand over.
    void waitForWorker();
    // Called on the worker thread as each run's worker leaves its loop, so a
    // front end waiting for the run's end need not look again and again. Set
    // before a run starts.
    void setOnWorkerFinished(std::function<void()> callback) { onWorkerFinished_ = std::move(callback); }

    // ---- steps and timers
    void setStep(std::uint8_t code);
    std::uint8_t getStep() const { return state_.curStep.load(); }
    std::uint8_t dispatch();
    bool checkTimeout(std::uint32_t limitMs, std::uint32_t intervalMs, std::uint8_t stepOnLimit);
    // The tick at which the current step's time limit or resend interval
    // next changes what dispatch does; none when the step has no timer
    // running, or when every one was already due at its last look.
    std::optional<std::uint32_t> nextLookTick() const;
    void restartTimers();
    void switchLine(TBaudRate rate, bool open);

    // ---- frames and the receive path
    // Builds (or, when this step already built one, returns the cached) boot
    // command frame from a template such as kEraseTemplate.
    std::string buildBootFrame(const char* templ, std::uint8_t replyCommand);
    static bool replyMatches(const std::string& pattern, const std::string& received,
                             std::int32_t count);
    void sendFrame(const std::string& bytes);
    void CommRxCharSignal(CommPort& sender, std::int32_t count);
    // A copy of the bytes received since the count was last reset.
    std::string receivedBytes() const;
    std::int32_t receivedCount() const;

    // ---- step handlers, run by dispatch
    void getVersionAppli();
    void checkPresence();
    void czytajWersjeBoota();
    void czyszczeniePamieci();
    void procZaproszeniWprog();
    void progLn();
    void resetBootLanmIWejscieWAppli();
    void removeEvents();

    // Replaces the generator of boot-frame keys (0 to 65534); for tests.
    void setKeySource(std::function<std::uint16_t()> source) { drawKey_ = std::move(source); }
    // Raised whenever something the worker cannot see coming reaches the
    // engine: received bytes, the end of the run, a hang-up. The worker waits
    // on it between looks.
    WakeSignal& wake() { return wake_; }
    // Raises the wake on every received byte, as the engine did before it
    // learned how many bytes its step's reply needs; for comparing the two.
    void wakeOnEveryByte() { wakeOnEveryByte_ = true; }

    // A run for the ISP stage alone (the version question answered No, then
    // "Programming ISP?" Yes): a module that gives no version fails the run
    // at step 9 instead of being asked for its presence, which would switch
    // it to its bootloader. Set before startProc; kept for later runs.
    void setVersionRequired(bool required) { versionRequired_ = required; }

    // What the front ends may know of the latest run, its failure included
    // (for failureReason()).
    RunReport runReport() const;

    // Any thread, while the run goes on: the nine digits of the module's
    // version reply once it has come in this run; "" before.
    std::string moduleVersionSoFar() const;

private:
    void noteModuleVersion(const std::string& digits);

    mutable std::mutex versionLock_;
    std::string versionSoFar_;  // under versionLock_

    // The engine's own part: the worker reads and writes the run state.
    friend class TMyThr;
    // The one door for tests to set up and check the run state (defined in
    // the tests' support library).
    friend struct EngineTestAccess;

    // The run's state. curStep, running and runEnded are shared between the
    // threads; the others belong to the worker once a run has started.
    // Nothing outside the engine reads it: front ends get runReport().
    struct RunState {
        std::atomic<bool> running{false};
        std::atomic<bool> runEnded{false};
        bool lastLine = false;
        std::atomic<std::uint8_t> curStep{0};
        std::atomic<std::uint32_t> stepStart{0};
        std::atomic<std::uint32_t> lastSend{0};
        std::int32_t lineIndex = 0;
        std::string confirmText;
        std::string lastFrame;
        std::string expectedReply;
        std::atomic<std::int32_t> frameKey{-1};
        std::int32_t progress = 0;
        bool eventsToRemove = false;
        // The nine digits of the application's version reply in this run;
        // empty when it gave none. Written by the worker, read once it has
        // been joined.
        std::string moduleVersionDigits;

        // Set together with step 2; cleared by startProc.
        std::atomic<RunFailure> failure{RunFailure::None};
        std::atomic<std::uint8_t> failedAtStep{0};
        // Set when step 31 gave up waiting for the removal's answer; cleared
        // by startProc.
        std::atomic<bool> eventsNotRemoved{false};
        // Set when step 30 went on without the reset's acknowledgement: the
        // module may still sit in its bootloader. Cleared by startProc.
        std::atomic<bool> resetNotAcknowledged{false};
    };

    void DataModuleCreate();
    void resetReceived();
    // Enters step 2, noting why and in which step.
    void failRun(RunFailure why);
    // The common form of the erase, invitation and reset steps.
    struct AckStep {
        const char* templ;
        std::uint8_t replyCommand;
        std::uint8_t nextStep;
        std::uint32_t limitMs;
        std::uint32_t intervalMs;
        std::uint8_t stepOnLimit;
        const char* logText;
        bool freshKeyEverySend;
        bool resetReceivedOnSend;
    };
    // True when the step gave up: its time limit ran out.
    bool runAckStep(const AckStep& step);
    // The bytes received answer the frame this step itself sent.
    bool ownFrameAnswered() const;
    // Builds a bootloader version request under a fresh key, marks this
    // step's frame as built and remembers the key its answer will come under.
    std::string newBootVersionRequest();
    void forgetBootVersionRequests();
    std::uint16_t drawFrameKey();
    void stopWorker();
    void appendReceived(const char* bytes, std::int32_t count);
    // The fewest received bytes with which the look of step `code` (the current
    // one) for its reply can find one, or a refusal; 1 for a step that acts
    // on any byte. Worker only: it reads the step's frame.
    std::int32_t bytesThatCanAnswer(std::uint8_t code) const;
    // Lets the receive path wake the worker only once the step's reply can be
    // complete, for step `code`, the one dispatch has just left.
    void awaitReplyBytes(std::uint8_t code);
    // Bytes the current step still waits for before the worker is woken (at
    // least 1); read under the engine lock.
    std::int32_t bytesStillAwaited() const;
    // What a step that ran out of time failed of.
    RunFailure timeoutFailure() const;
    void CommErrorSignal(std::int32_t errors);
    // Runs the ISP stage unless the run has been ended (a closed window).
    void runIspStage();

    RunState state_;
    std::atomic<bool> versionRequired_{false};
    WizardBridge& wizard_;
    Clock& clock_;
    std::function<TFirmInfo()> packageInfo_;
    const TLineList& lines_;
    IspStage& isp_;

    // The engine lock: guards rxBuffer_ and rxCount_, and makes a step
    // change one indivisible update.
    mutable std::mutex lock_;
    char rxBuffer_[kRxBufferSize] = {};
    std::int32_t rxCount_ = 0;
    // Bytes received since the step began, whatever became of them.
    std::int32_t stepRxBytes_ = 0;
    // The receive path raises the wake once rxCount_ reaches this: fewer
    // bytes cannot change what dispatch does. 1 from each step change until
    // the step's first look says more.
    std::int32_t wakeAtCount_ = 1;
    bool wakeOnEveryByte_ = false;

    // Set on the GUI thread by the port's hang-up event, acted on by the
    // next dispatch so that the step change stays on the worker.
    std::atomic<bool> lineHungUp_{false};
    std::atomic<std::uint8_t> refusedStatus_{0};
    std::atomic<std::int32_t> lostLine_{0};
    // True while dispatch runs the ISP stage; under the engine lock, so that
    // closeRun and the stage's start cannot pass each other.
    bool ispStageRunning_ = false;
    WakeSignal wake_;
    // The current step's timers as its handler last checked them, and when;
    // see nextLookTick. Cleared by setStep, which may come from another thread.
    std::atomic<std::uint32_t> timerLimitMs_{0};
    std::atomic<std::uint32_t> timerIntervalMs_{0};
    std::atomic<std::uint32_t> timersCheckedAt_{0};

    std::mt19937 rng_;
    std::function<std::uint16_t()> drawKey_;
    std::function<void()> onWorkerFinished_;
    bool badVersionLogged_ = false;
    // Reply keys of the bootloader version requests sent since the presence
    // check began, oldest first, so a late answer to an earlier one is known.
    std::vector<std::uint16_t> bootVersionKeys_;
    // The presence check's last send was a bootloader version request.
    bool probedLast_ = false;
    // Late version replies already logged since the latest request.
    std::size_t lateRepliesLogged_ = 0;
    std::unique_ptr<TMyThr> worker_;
};

}  // namespace vurn
