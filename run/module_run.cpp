/*
 * Runs the programming engine or its ISP stage on a module and makes the run's record. What the
 * engine shows goes through witness_, which notes the facts the outcome needs, then through live_
 * when events are wanted, and on to the front end; live_ sends its events through tap_, which adds
 * the record id. A start calls begin() to clear the last run's notes and take the time, and
 * conclude() gathers the facts into outcome and record once the run is over. recordLock_ guards
 * the id, the start times and the setup's label.
 */
#include "module_run.h"

#include <filesystem>

#include "resources.h"
#include "step_codes.h"
#include "tool_version.h"

namespace vurn {
namespace {

const char* const kIspToolResource = "RC_VURNH";

// Without the resource this is an empty tool, null and 0 bytes; ispToolCarried() tells the two
// cases apart.
ResourceData ispTool() { return findResource(kIspToolResource).value_or(ResourceData{nullptr, 0}); }

}  // namespace

bool ispToolCarried() { return findResource(kIspToolResource).has_value(); }

void ModuleRun::Witness::showStep(std::uint8_t code) {
    // This step is taken as the sign that the flash was written whole; conclude() then counts
    // every line as written.
    if (code == step::kResetToApplication) flashProgrammed_ = true;
    ForwardingBridge::showStep(code);
}

void ModuleRun::Witness::setIspPanel(const std::string& caption, PanelColour colour) {
    {
        // Held only for the copy, so nothing the next bridge does happens under the lock.
        std::lock_guard<std::mutex> guard(lock_);
        ispPanel_ = caption;
    }
    ForwardingBridge::setIspPanel(caption, colour);
}

void ModuleRun::Witness::reset() {
    flashProgrammed_ = false;
    std::lock_guard<std::mutex> guard(lock_);
    ispPanel_.clear();
}

std::string ModuleRun::Witness::ispPanel() const {
    std::lock_guard<std::mutex> guard(lock_);
    return ispPanel_;
}

std::size_t frameBytes(const TLineList& lines) {
    std::size_t total = 0;
    // Five bytes on top of each line's own: lines of 16 and 10 bytes give 21 + 15 = 36.
    for (const auto& line : lines) total += 5 + line.Line.size();
    return total;
}

void ModuleRun::LiveTap::event(const nlohmann::ordered_json& object) {
    nlohmann::ordered_json tagged = object;
    tagged["record_id"] = run_.recordId();
    // The board shows the version a module had before the run from the
    // moment the module has told it, not only once the record arrives.
    std::string version, built;
    // engine_ is null until the constructor has made it, and again while it is being destroyed,
    // since reset() clears the pointer first. Events told then go out without the version.
    if (run_.engine_) describeModuleVersion(run_.engine_->moduleVersionSoFar(), version, built);
    if (!version.empty()) tagged["module_version"] = version;
    sink_->event(tagged);
}

// Members are made in the order of their declaration, whatever the order here: tap_ and live_ read
// setup and so must be declared before setup_, which moves it away. Likewise live_ comes before
// witness_, and witness_ and comm_ before isp_.
ModuleRun::ModuleRun(GuiThread& gui, WizardBridge& shown, Clock& clock, const TFirmWare& firmware,
                     const TLineList& lines, RecordSetup setup, IspToolStageOptions ispOptions)
    : tap_(*this, setup.liveEvents),
      live_(setup.liveEvents ? std::make_unique<RunEventsBridge>(
                                   shown, tap_, clock,
                                   RunEventsBridge::Settings{[this] { return comm_.DeviceName(); },
                                                             frameBytes(lines), setup.answeredBy})
                             : nullptr),
      witness_(live_ ? static_cast<WizardBridge&>(*live_) : shown),
      comm_(gui),
      isp_(comm_, witness_, clock, ispTool(), std::move(ispOptions)),
      lines_(lines),
      package_(firmware.GetInfo()),
      setup_(std::move(setup)) {
    engine_ = std::make_unique<TDataMod>(comm_, witness_, clock, firmware, lines, isp_);
    begin();
    idUnused_ = true;  // made now for the first run, which has not begun
}

// The engine was given comm_, witness_ and isp_, so it ends before any of them goes.
ModuleRun::~ModuleRun() { engine_.reset(); }

// An id's path: the constructor makes A, the first start keeps it, conclude() records A and makes
// B, and the next start keeps B. A run started again without conclude() gets a new id here.
void ModuleRun::begin() {
    witness_.reset();
    aborted_ = false;
    std::lock_guard<std::mutex> guard(recordLock_);
    // The id told with the events before the start (see idUnused_) stays;
    // one a run has used already never names a second record.
    if (!idUnused_) recordId_ = newRecordId();
    idUnused_ = false;
    started_ = utcNow();
    // A steady clock for the duration, which a change of the system's time does not disturb.
    startedAt_ = std::chrono::steady_clock::now();
}

std::string ModuleRun::recordId() {
    std::lock_guard<std::mutex> guard(recordLock_);
    return recordId_;
}

bool ModuleRun::startRun() {
    begin();
    return engine_->startProc();
}

bool ModuleRun::startIspStage() {
    // Asked before begin(), which would wipe the notes and the start time of a run still going.
    if (engine_->workerActive()) return false;
    begin();
    return engine_->startIspStage();
}

bool ModuleRun::abort() {
    // Marked before the engine is told: the worker it ends may conclude
    // before breakProc returns.
    aborted_ = true;
    const bool done = engine_->breakProc();
    // The engine had nothing it could abort, so the run must not be reported as aborted.
    if (!done) aborted_ = false;
    return done;
}

void ModuleRun::setModuleId(std::string moduleId) {
    // The label is read in conclude(), so one set during a run still gets into that run's record.
    // It stays for later runs until it is set again.
    std::lock_guard<std::mutex> guard(recordLock_);
    setup_.moduleId = std::move(moduleId);
}

// To be called once for each run, after its end: every call uses up the id, so a second one would
// record the same facts under another.
RunEnd ModuleRun::conclude() {
    RunFacts facts;
    facts.aborted = aborted_;
    facts.report = engine_->runReport();
    facts.flashProgrammed = witness_.flashProgrammed();
    facts.isp = isp_.lastResult();
    facts.ispPanel = witness_.ispPanel();
    RunEnd end{decideOutcome(facts), {}};
    ModuleRecord& record = end.record;
    record.time = utcNow();
    record.port = facts.report.port;
    record.exitCode = end.outcome.exitCode;
    if (end.outcome.exitCode != kExitProgrammed) record.reason = end.outcome.message;
    describeModuleVersion(facts.report.moduleVersionDigits, record.moduleVersion, record.moduleBuilt);
    record.packageVersion = package_.Version;
    record.packageBuilt = packageBuiltDay(package_);
    record.signer = package_.Signer;
    // Without the final step only the acknowledged lines count: 400 of 1000 give 400. A negative
    // count becomes 0, as it would turn into a huge number when made unsigned.
    record.linesWritten = facts.flashProgrammed
                              ? lines_.size()
                              : static_cast<std::size_t>(std::max(0, facts.report.linesAcknowledged));
    record.packageSha256 = package_.Digest;
    // Only the last part of the path is kept: "/data/a.bin" gives "a.bin".
    if (package_.Source == 0) record.packageFile = std::filesystem::path(package_.FileName).filename().string();
    record.toolVersion = toolVersion();
    // The id is recorded and replaced under one lock, so recordId() gives either this run's id or
    // the next one's.
    std::lock_guard<std::mutex> guard(recordLock_);
    record.recordId = recordId_;
    recordId_ = newRecordId();
    idUnused_ = true;
    record.started = started_;
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
    record.setup = setup_;
    return end;
}

}  // namespace vurn
