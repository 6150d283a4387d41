/*
 * Drives one programming run as a strict request and reply exchange: hello, numbered blocks, then
 * a finish request with totals. The port's receive handler appends bytes to a buffer under a
 * mutex, while the running thread polls that buffer for a reply and repeats its request when none
 * comes. Any outcome other than the expected status ends the run with the matching exit code.
 */
#include "isp_session.h"

#include <vector>

namespace vurn {
namespace {

std::string bigEndian16(std::uint32_t value) {
    return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

}  // namespace

// The port and clock are held by reference and the image bytes as a view, so all of them must
// outlive the session.
IspSession::IspSession(CommPort& port, Clock& clock, SecondStageImage image, IspTimings timings)
    : port_(port), clock_(clock), image_(image), timings_(timings) {}

IspExitCode IspSession::run() {
    if (!imageIsIntact(image_)) return IspExitCode::CorruptedProgramFile;
    // Installed before the port opens, so that bytes arriving right after opening already have a
    // handler. It captures this session, hence its removal after the close.
    port_.setOnRxCharSignal([this](CommPort& port, std::int32_t count) { onReceived(port, count); });
    port_.setBaudRate(cbr57600);
    port_.setParity(paNone);
    port_.setStopbits(sb1_0);
    port_.setDatabits(da8);
    if (!port_.Open()) return IspExitCode::PortOpenError;
    const IspExitCode code = program();
    port_.Close();
    port_.setOnRxCharSignal(nullptr);
    return code;
}

// An error status counts as a programming error only in answer to a block or finish request; in
// answer to hello it is an unexpected reply.
IspExitCode IspSession::program() {
    const auto hello = exchange(makeIspRequest(isp::kHello, bigEndian16(image_.version)),
                                timings_.helloRepeatMs, timings_.helloLimitMs);
    if (!hello) return IspExitCode::NoCommunication;
    if (hello->command != isp::kHello) return IspExitCode::AnotherError;
    if (hello->status == isp::kSameVersion) return IspExitCode::SameVersion;
    if (hello->status != isp::kReady) return IspExitCode::AnotherError;

    const std::uint32_t tries = static_cast<std::uint32_t>(timings_.maxTries);
    const auto expectWritten = [&](const std::string& request, std::uint8_t command) {
        // The limit is a whole number of repeat intervals: with the defaults, sends fall at about
        // 0, 1000 and 2000 ms, and the wait ends at 3000 ms.
        const auto reply = exchange(request, timings_.replyWaitMs, timings_.replyWaitMs * tries);
        if (!reply) return IspExitCode::NoCommunication;
        if (reply->command != command) return IspExitCode::AnotherError;
        if (reply->status == isp::kError) return IspExitCode::ProgrammingError;
        if (reply->status != isp::kWritten) return IspExitCode::AnotherError;
        return IspExitCode::Completed;
    };

    std::uint32_t blocks = 0;
    std::uint32_t sum = 0;
    // Blocks are numbered from 0. An image of 4000 bytes makes 32 of them, the last holding 4000 -
    // 31 * 128 = 32 bytes. The number and a full block together take 130 bytes, exactly the
    // payload limit.
    for (std::size_t at = 0; at < image_.bytes.size(); at += isp::kMaxBlockData, ++blocks) {
        const std::string_view data = image_.bytes.substr(at, isp::kMaxBlockData);
        for (const char c : data) sum += static_cast<std::uint8_t>(c);
        const IspExitCode code =
            expectWritten(makeIspRequest(isp::kBlock, bigEndian16(blocks) + std::string(data)), isp::kBlock);
        if (code != IspExitCode::Completed) return code;
    }
    // After the loop `blocks` is the block count, not the last number. Only the low 16 bits of the
    // byte sum are sent.
    return expectWritten(makeIspRequest(isp::kFinish, bigEndian16(blocks) + bigEndian16(sum)), isp::kFinish);
}

std::optional<IspReply> IspSession::exchange(const std::string& request, std::uint32_t repeatMs,
                                             std::uint32_t limitMs) {
    {
        // A late answer to an earlier request must not pass for this one.
        std::lock_guard lock(mutex_);
        received_.clear();
    }
    const std::uint32_t start = clock_.tickNow();
    std::uint32_t lastSend = start;
    if (port_.Write(request.data(), static_cast<std::int32_t>(request.size())) < 0) return std::nullopt;
    for (;;) {
        // Looked for before the time limit is tested, so a reply that came during the last sleep
        // still counts.
        if (auto reply = takeReply()) return reply;
        const std::uint32_t now = clock_.tickNow();
        if (ticksSince(start, now) >= limitMs) return std::nullopt;
        if (ticksSince(lastSend, now) >= repeatMs) {
            lastSend = now;
            if (port_.Write(request.data(), static_cast<std::int32_t>(request.size())) < 0)
                return std::nullopt;
        }
        clock_.sleepMs(timings_.pollMs);
    }
}

std::optional<IspReply> IspSession::takeReply() {
    std::lock_guard lock(mutex_);
    return takeIspReply(received_);
}

// Reads into a local buffer first, so the mutex is held only for the append and not during port
// input.
void IspSession::onReceived(CommPort& port, std::int32_t count) {
    if (count < 1) return;
    std::vector<char> buffer(static_cast<std::size_t>(count));
    const std::int32_t got = port.Read(buffer.data(), count);
    if (got < 1) return;
    std::lock_guard lock(mutex_);
    received_.append(buffer.data(), static_cast<std::size_t>(got));
}

const char* describeIspExit(IspExitCode code) {
    switch (code) {
        case IspExitCode::AnotherError: return "another error: the module gave an unexpected reply";
        case IspExitCode::CorruptedProgramFile: return "the program file is corrupted";
        case IspExitCode::PortOpenError: return "error opening the port";
        case IspExitCode::NoCommunication: return "lack of communication with the device";
        case IspExitCode::ProgrammingError: return "ISP programming error";
        case IspExitCode::SameVersion: return "interrupted: the module holds the same program version";
        case IspExitCode::Completed: return "ISP programming completed";
    }
    // Reached only by a value outside the enumerators, since each named code returns above.
    return "unknown outcome";
}

}  // namespace vurn
