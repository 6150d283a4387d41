#include "UDataMod.h"

#include <chrono>

#include "isp_stage.h"
#include "step_codes.h"
#include "worker.h"

namespace vurn {
namespace {

bool pastProgramming(std::uint8_t step) { return step > step::kLastProgramming; }

}  // namespace

TDataMod::TDataMod(CommPort& comm, WizardBridge& wizard, Clock& clock, const TFirmWare& firmware,
                   const TLineList& lines, IspStage& isp)
    : TDataMod(comm, wizard, clock, TFirmInfo{}, lines, isp) {
    // The identity is read when the version reply arrives, as the reader
    // holds it then.
    packageInfo_ = [&firmware] { return firmware.GetInfo(); };
}

TDataMod::TDataMod(CommPort& comm, WizardBridge& wizard, Clock& clock, TFirmInfo package,
                   const TLineList& lines, IspStage& isp)
    : Comm(comm),
      wizard_(wizard),
      clock_(clock),
      packageInfo_([package] { return package; }),
      lines_(lines),
      isp_(isp) {
    Comm.setBaudRate(cbr57600);
    Comm.setParity(paNone);
    Comm.setStopbits(sb1_0);
    Comm.setDatabits(da8);
    Comm.setOnRxCharSignal([this](CommPort& sender, std::int32_t count) { CommRxCharSignal(sender, count); });
    Comm.setOnErrorSignal([this](CommPort&, std::int32_t errors) { CommErrorSignal(errors); });
    DataModuleCreate();
}

TDataMod::~TDataMod() {
    Comm.setOnRxCharSignal(nullptr);
    Comm.setOnErrorSignal(nullptr);
    endProc();
    stopWorker();
}

void TDataMod::DataModuleCreate() {
    state_.running = false;
    state_.runEnded = false;
    state_.confirmText.clear();
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::random_device device;
    std::seed_seq seed{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32), device(),
                       device()};
    rng_.seed(seed);
    drawKey_ = [this] {
        return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 65534)(rng_));
    };
}

bool TDataMod::startProc() {
    if (state_.running) return false;
    // A worker still finishing its last poll after an abort must not share
    // the engine with a new one.
    if (workerActive()) return false;
    stopWorker();

    state_.running = true;
    state_.runEnded = false;
    resetReceived();
    badVersionLogged_ = false;
    state_.moduleVersionDigits.clear();
    noteModuleVersion("");
    state_.failure = RunFailure::None;
    state_.failedAtStep = 0;
    state_.eventsNotRemoved = false;
    state_.resetNotAcknowledged = false;
    lineHungUp_ = false;
    refusedStatus_ = 0;
    lostLine_ = 0;
    Comm.setBaudRate(cbr57600);
    if (!Comm.Open()) {
        wizard_.addLog("startProc()->not Comm.Open(): Start process");
        failRun(RunFailure::PortNotOpened);
        state_.running = false;
        return false;
    }
    wizard_.addLog("startProc(): Start process");
    setStep(step::kAppVersion);
    worker_ = std::make_unique<TMyThr>(*this, wizard_, clock_);
    worker_->start();
    return true;
}

bool TDataMod::startIspStage() {
    if (state_.running || workerActive() || state_.curStep != step::kEventsRemoved) return false;
    stopWorker();
    state_.running = true;
    state_.runEnded = false;
    setStep(step::kIspStage);
    worker_ = std::make_unique<TMyThr>(*this, wizard_, clock_);
    worker_->start();
    return true;
}

bool TDataMod::breakProc() {
    std::uint8_t step = 0;
    {
        // Under the engine lock, so that the step cannot move past 30 between
        // the check and the end of the run.
        std::lock_guard<std::mutex> guard(lock_);
        step = state_.curStep.load() & 0x7F;
        if (!pastProgramming(step)) {
            state_.runEnded = true;
            state_.running = false;
        }
    }
    if (pastProgramming(step)) {
        wizard_.addLog("breakProc(): refused at step " + std::to_string(step) + ", the run ends by itself");
        return false;
    }
    wake_.raise();
    wizard_.addLog("breakProc(): Start procesu");
    return true;
}

void TDataMod::endProc() {
    state_.running = false;
    state_.runEnded = true;
    wake_.raise();
}

bool TDataMod::closeRun() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (ispStageRunning_) return false;
        state_.running = false;
        state_.runEnded = true;
    }
    // The worker may be sleeping until a distant time limit.
    wake_.raise();
    return true;
}

void TDataMod::runIspStage() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_.runEnded) return;
        ispStageRunning_ = true;
    }
    const auto finished = [this] {
        std::lock_guard<std::mutex> guard(lock_);
        ispStageRunning_ = false;
    };
    try {
        isp_.runIspStage();
    } catch (...) {
        finished();
        throw;
    }
    finished();
    setStep(step::kIspShown);
}

bool TDataMod::workerActive() const { return worker_ && !worker_->finished(); }

void TDataMod::waitForWorker() { stopWorker(); }

void TDataMod::stopWorker() {
    if (worker_) {
        worker_->join();
        worker_.reset();
    }
}

void TDataMod::setStep(std::uint8_t code) {
    std::lock_guard<std::mutex> guard(lock_);
    state_.curStep = code;
    state_.stepStart = clock_.tickNow();
    state_.lastSend = 0;
    state_.frameKey = -1;
    rxCount_ = 0;
    stepRxBytes_ = 0;
    wakeAtCount_ = 1;
    timerLimitMs_ = 0;
    timerIntervalMs_ = 0;
}

bool TDataMod::checkTimeout(std::uint32_t limitMs, std::uint32_t intervalMs, std::uint8_t stepOnLimit) {
    const std::uint32_t now = clock_.tickNow();
    timerLimitMs_ = limitMs;
    timerIntervalMs_ = intervalMs;
    timersCheckedAt_ = now;
    if (limitMs != 0 && ticksSince(state_.stepStart, now) > limitMs) {
        if (stepOnLimit == step::kFailed) {
            failRun(timeoutFailure());
        } else if (stepOnLimit != 0) {
            setStep(stepOnLimit);
        }
        return true;
    }
    // lastSend 0 means nothing was sent in this step yet. Measuring from tick
    // 0 instead would hold the first send back whenever the tick is still
    // small: for up to a minute after boot or after each 32-bit wrap.
    const std::uint32_t sent = state_.lastSend;
    if (intervalMs != 0 && sent != 0 && ticksSince(sent, now) < intervalMs) return true;
    return false;
}

std::optional<std::uint32_t> TDataMod::nextLookTick() const {
    // Differences taken as signed: every timer is far shorter than half the
    // tick range, and a tick wrap must not turn "just past" into "far ahead".
    const auto after = [](std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; };
    const std::uint32_t checkedAt = timersCheckedAt_;
    std::optional<std::uint32_t> next;
    const auto consider = [&](std::uint32_t due) {
        // One that was due at the last look has been acted on by it.
        if (!after(due, checkedAt)) return;
        if (!next || after(*next, due)) next = due;
    };
    // checkTimeout's own comparisons: the limit acts once it is exceeded, the
    // interval once it has passed.
    if (const std::uint32_t limit = timerLimitMs_; limit != 0) consider(state_.stepStart + limit + 1);
    const std::uint32_t interval = timerIntervalMs_, sent = state_.lastSend;
    if (interval != 0 && sent != 0) consider(sent + interval);
    return next;
}

void TDataMod::failRun(RunFailure why) {
    if (why == RunFailure::LineLost) lostLine_ = state_.lineIndex + 1;
    state_.failure = why;
    state_.failedAtStep = state_.curStep.load();
    setStep(step::kFailed);
}

RunFailure TDataMod::timeoutFailure() const {
    if (state_.curStep == step::kProgramLine) return RunFailure::LineLost;
    std::lock_guard<std::mutex> guard(lock_);
    return stepRxBytes_ > 0 ? RunFailure::WrongAnswer : RunFailure::NoAnswer;
}

void TDataMod::noteModuleVersion(const std::string& digits) {
    std::lock_guard<std::mutex> guard(versionLock_);
    versionSoFar_ = digits;
}

std::string TDataMod::moduleVersionSoFar() const {
    std::lock_guard<std::mutex> guard(versionLock_);
    return versionSoFar_;
}

RunReport TDataMod::runReport() const {
    RunReport report;
    report.engineStep = state_.curStep;
    report.active = runActive();
    report.eventsNotRemoved = state_.eventsNotRemoved;
    report.resetNotAcknowledged = state_.resetNotAcknowledged;
    report.failure = state_.failure;
    report.step = state_.failedAtStep;
    report.statusByte = refusedStatus_;
    report.line = lostLine_;
    report.lineCount = static_cast<std::int32_t>(lines_.size());
    report.port = Comm.DeviceName();
    // The worker's own fields: a copy is exact only once it has been joined.
    report.linesAcknowledged = state_.lineIndex;
    report.moduleVersionDigits = state_.moduleVersionDigits;
    if (report.failure == RunFailure::PortNotOpened) {
        report.openFailure = Comm.lastOpenFailure();
        report.openError = Comm.lastOpenError();
    }
    return report;
}

void TDataMod::CommErrorSignal(std::int32_t errors) {
    if (!(errors & serialio::CE_HANGUP)) return;
    lineHungUp_ = true;
    wake_.raise();
}

void TDataMod::restartTimers() {
    const std::uint32_t now = clock_.tickNow();
    state_.stepStart = now;
    state_.lastSend = now;
}

void TDataMod::switchLine(TBaudRate rate, bool open) {
    if (Comm.BaudRate() == rate && Comm.IsOpen() == open) return;
    Comm.Close();
    Comm.setBaudRate(rate);
    Comm.setParity(paNone);
    Comm.setStopbits(sb2_0);
    if (open) Comm.Open();
}

std::uint8_t TDataMod::dispatch() {
    // Waiting out the step's time limit on a dead line would only delay the
    // same failure by up to two minutes and hide its cause.
    const std::uint8_t step = state_.curStep.load();
    if (lineHungUp_ && step >= step::kAppVersion && step <= step::kRemoveEvents) {
        failRun(RunFailure::HungUp);
        return state_.curStep;
    }
    switch (step) {
        case step::kAppVersion: getVersionAppli(); break;
        case step::kPresence: checkPresence(); break;
        case step::kPresenceAnswered: setStep(step::kBeforeBootVersion); break;
        case step::kBeforeBootVersion: setStep(step::kBootVersion); break;
        case step::kBootVersion: czytajWersjeBoota(); break;
        case step::kMemoryErase: czyszczeniePamieci(); break;
        case step::kMemoryErased: setStep(step::kProgrammingStart); break;
        case step::kInvitation: procZaproszeniWprog(); break;
        case step::kProgrammingStart:
            state_.progress = 0;
            state_.lineIndex = 0;
            setStep(step::kInvitation);
            break;
        case step::kProgramLine: progLn(); break;
        case step::kLineAcknowledged: setStep(step::kProgramLine); break;
        case step::kResetToApplication: resetBootLanmIWejscieWAppli(); break;
        case step::kRemoveEvents: removeEvents(); break;
        case step::kFlashCompleted: setStep(step::kIspStage); break;
        case step::kIspStage: runIspStage(); break;
        default: break;
    }
    const std::uint8_t now = state_.curStep;
    awaitReplyBytes(now);
    return now;
}

}  // namespace vurn
