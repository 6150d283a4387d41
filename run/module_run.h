#pragma once
// One module's programming run, whatever front end shows it: the serial
// port, the ISP stage (with the tool this program carries) and the engine,
// built in that order over the front end's bridge. The wizard session, the
// command line's run, each lane of a production line and each module of a
// station are one of these; none builds an engine of its own.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "UDataMod.h"
#include "async64.h"
#include "clock.h"
#include "forwarding_bridge.h"
#include "isp_tool_stage.h"
#include "module_record.h"
#include "package.h"
#include "run_events.h"
#include "run_outcome.h"

namespace vurn {

class GuiThread;

// The bytes of all data line frames, for the programming rate.
std::size_t frameBytes(const TLineList& lines);

// False when this program carries no ISP tool (a build without resources).
bool ispToolCarried();

// What a run's end came to: the outcome in words and as an exit code, and
// the record every front end keeps of the module.
struct RunEnd {
    RunOutcome outcome;
    ModuleRecord record;
};

class ModuleRun {
public:
    // `gui` serves the port's events and the bridge's hand-overs; `shown` is
    // the front end's view of the run. Both outlive the run.
    ModuleRun(GuiThread& gui, WizardBridge& shown, Clock& clock, const TFirmWare& firmware, const TLineList& lines,
              RecordSetup setup, IspToolStageOptions ispOptions = {});
    // Ends any run and joins its worker (see ~TDataMod for the GUI thread),
    // then closes the port.
    ~ModuleRun();
    ModuleRun(const ModuleRun&) = delete;
    ModuleRun& operator=(const ModuleRun&) = delete;

    TComm64& port() { return comm_; }
    // The front end's bridge as the run tells it, for steps the front end
    // shows itself (its start, an interrupt).
    WizardBridge& bridge() { return witness_; }
    TDataMod& engine() { return *engine_; }
    const TDataMod& engine() const { return *engine_; }
    IspToolStage& isp() { return isp_; }

    // GUI thread. The run's start and the ISP stage's own run (after the
    // events removal): each begins a record of its own.
    bool startRun();
    bool startIspStage();
    // Any thread: the user's abort; false when the engine refused it.
    bool abort();
    // The module's label for the next record; "" for none.
    void setModuleId(std::string moduleId);

    // Any thread: the id of the record the run under way will make.
    std::string recordId();

    // Once the run's worker has ended (or the run did not start): the facts,
    // the outcome and the record, made and stamped now.
    RunEnd conclude();

private:
    // Notes what reaches the front end that the outcome depends on: whether
    // flash programming finished (step 30) and the ISP panel's last caption.
    class Witness : public ForwardingBridge {
    public:
        using ForwardingBridge::ForwardingBridge;
        void showStep(std::uint8_t code) override;
        void setIspPanel(const std::string& caption, PanelColour colour) override;
        void reset();
        bool flashProgrammed() const { return flashProgrammed_; }
        std::string ispPanel() const;

    private:
        std::atomic<bool> flashProgrammed_{false};
        mutable std::mutex lock_;
        std::string ispPanel_;
    };

    // The run's events on their way to the setup's live sink, each with the
    // id of the record the run makes.
    class LiveTap : public RunEventSink {
    public:
        LiveTap(ModuleRun& run, RunEventSink* sink) : run_(run), sink_(sink) {}
        void event(const nlohmann::ordered_json& object) override;

    private:
        ModuleRun& run_;
        RunEventSink* sink_;
    };

    void begin();

    LiveTap tap_;
    std::unique_ptr<RunEventsBridge> live_;  // null without a live sink
    Witness witness_;
    TComm64 comm_;
    IspToolStage isp_;
    const TLineList& lines_;
    const TFirmInfo package_;
    RecordSetup setup_;
    std::unique_ptr<TDataMod> engine_;
    std::atomic<bool> aborted_{false};
    std::mutex recordLock_;
    std::string recordId_;
    // No run has begun with recordId_ yet: it is the next run's, whose first
    // events may come before its start.
    bool idUnused_ = false;
    std::string started_;
    std::chrono::steady_clock::time_point startedAt_ = std::chrono::steady_clock::now();
};

}  // namespace vurn
