#pragma once
// A simulated VURN-480 module: its application, its bootloader and the
// second-stage (ISP) responder, with a flash memory, settable behaviour and
// fault injection. It has no terminal and no clock of its own: it is fed the
// bytes the host sent, each batch with the time it was sent, and hands back
// the bytes due on the line by a given time. See device/README.md.
#include "event_report.h"
#include "flash_memory.h"
#include "message_reader.h"
#include "module_settings.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vurn {

enum class ModuleMode { Application, Bootloader };

// What the second stage has come to so far.
enum class IspResult { None, Completed, SameVersion, NoCommunication, ProgrammingError };
std::string ispResultName(IspResult result);

class Vurn480Module {
public:
    explicit Vurn480Module(ModuleSettings settings = {});

    // Bytes the host wrote at `nowMs` (a wrapping millisecond tick; the
    // module only uses differences between the ticks it is given).
    // `subMs` (nanoseconds into that millisecond) lets a caller with a finer
    // clock pace the line without rounding every byte to a whole tick.
    void receive(const std::string& bytes, std::uint32_t nowMs, std::uint32_t subMs = 0);
    // Bytes due on the line by `nowMs`, in order; each is handed out once.
    std::string takeOutput(std::uint32_t nowMs, std::uint32_t subMs = 0);
    // The tick by which something will next happen (a byte to handle or to
    // send, an erase to finish); nothing when the module is idle.
    std::optional<std::uint32_t> nextDueMs() const;
    // The same as nanoseconds after the last time given; 0 when already due.
    std::optional<std::uint64_t> nsToNextDue() const;
    // How long a driver may leave the module alone without anything it sends
    // going out late. Received bytes are handled at their own times whenever
    // the driver comes, and only a completed message can change what the
    // module sends, no sooner than a byte time after its last byte; so the
    // driver need come only half a byte time (the other half is left for its
    // own wake-up) after the byte that completes the next message, rather
    // than for every byte of a 60-byte data line.
    std::optional<std::uint64_t> nsToNextDeadline() const;

    // A hang-up fault fired: the line is dead and the module does nothing more.
    bool hungUp() const { return hungUp_; }

    ModuleMode mode() const { return mode_; }
    bool erased() const { return erased_; }
    bool erasing() const { return eraseBusy_; }
    bool invited() const { return invited_; }
    // The end-of-file line has been written since the last invitation.
    bool programmed() const { return endOfFileSeen_; }
    const FlashMemory& flash() const { return flash_; }
    std::map<std::uint32_t, std::uint8_t> flashContents() const { return flash_.contents(); }
    std::uint32_t storedEvents() const { return storedEvents_; }
    // Data lines accepted (resends of a written line are not counted again).
    std::uint32_t linesWritten() const { return linesWritten_; }
    std::uint32_t repliesMade() const { return replyCount_; }
    std::uint64_t eventsReported() const { return eventsReported_; }
    IspResult ispResult() const { return ispResult_; }
    // The ISP session has ended the way the tool will see it (for a silent
    // module: after the tool's hello window has passed).
    bool ispFinished() const;
    // Second-stage bytes received, by block index.
    const std::map<std::uint16_t, std::string>& ispBlocks() const { return ispBlocks_; }
    const ModuleSettings& settings() const { return settings_; }

    // Called with one JSON object (one line, no newline) per event.
    void setReportSink(ReportSink sink) { sink_ = std::move(sink); }

private:
    struct TimedByte {
        std::uint64_t dueNs;
        char byte;
    };

    void advanceTo(std::uint32_t nowMs, std::uint32_t subMs);
    std::optional<std::uint64_t> nextDueNs() const;
    // The next moment other than a received byte: output, an erase's end,
    // the ISP hello window's end.
    std::optional<std::uint64_t> nextTimerNs() const;
    // When the queued bytes complete the next message (or give a half one
    // up), found by a copy of the reader reading ahead; nothing when they
    // complete none. Kept until the queue or the reader changes.
    std::optional<std::uint64_t> nextMessageNs() const;
    std::optional<std::uint64_t> nsUntil(std::optional<std::uint64_t> due) const;
    std::uint32_t tickOf(std::uint64_t ns) const;
    void process();
    void handleByte(char byte, std::uint64_t timeNs);
    void handleMessage(const Message& m);
    void enterMode(ModuleMode mode, const char* why);
    bool noteHostStep(int step);
    void hangUp();

    // Application side.
    void onVersionRequest();
    void onPresenceRequest();
    void onEventsRemoval();
    void onIspRequest(const Message& m);
    void ispReply(char command, char status);

    // Bootloader side.
    void onBootCommand(const Message& m);
    void onDataLine(const Message& m);
    void finishErase();
    void bootReply(std::uint8_t replyCommand, std::uint16_t key, const char* what, const std::string& extra = {});
    void refuse(const char* what, const std::string& reason);

    // Queues a reply after the faults aimed at it have had their say.
    void reply(std::string bytes, const char* what);
    std::string noiseBytes(std::uint32_t count);
    void report(JsonEvent& event);
    JsonEvent event(const char* name) const { return JsonEvent(tickOf(curNs_), name); }

    ModuleSettings settings_;
    FlashMemory flash_;
    MessageReader reader_;
    ReportSink sink_;
    std::mt19937 rng_;

    // Time: ticks are unwrapped onto a nanosecond line so pacing can use
    // fractions of a millisecond.
    bool started_ = false;
    std::uint32_t startMs_ = 0;
    std::uint32_t lastMs_ = 0;
    std::uint64_t nowNs_ = 0;
    std::uint64_t lastMsNs_ = 0;  // nowNs_ at the start of tick lastMs_
    std::uint64_t curNs_ = 0;  // the moment being handled
    std::uint64_t byteNs_ = 0;
    std::deque<TimedByte> inbound_;
    mutable bool nextMessageKnown_ = false;
    mutable std::optional<std::uint64_t> nextMessageNs_;
    std::deque<TimedByte> outbound_;
    std::uint64_t inboundFreeNs_ = 0;
    std::uint64_t outboundFreeNs_ = 0;

    ModuleMode mode_ = ModuleMode::Application;
    bool hungUp_ = false;
    bool silent_ = false;
    std::uint32_t replyCount_ = 0;
    std::uint32_t dataFramesSeen_ = 0;
    std::uint64_t eventsReported_ = 0;
    std::uint32_t storedEvents_ = 0;

    bool erased_ = false;
    bool eraseBusy_ = false;
    std::uint64_t eraseDoneNs_ = 0;
    std::uint16_t eraseReplyKey_ = 0;
    bool invited_ = false;
    bool endOfFileSeen_ = false;
    std::uint8_t nextSequence_ = 0;
    std::uint32_t addressBase_ = 0;
    std::string lastLine_;  // decoded, for recognising a resend
    std::uint32_t linesWritten_ = 0;

    IspResult ispResult_ = IspResult::None;
    bool ispReady_ = false;
    std::optional<std::uint64_t> firstHelloNs_;
    std::map<std::uint16_t, std::string> ispBlocks_;
};

}  // namespace vurn
