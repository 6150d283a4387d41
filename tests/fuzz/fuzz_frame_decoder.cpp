// The simulated module's frame decoder, alone and inside the module, on
// arbitrary bytes arriving in arbitrary pieces at arbitrary moments.
//
// Input: one byte of settings, then pieces of [length][pause in ms][bytes].
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_pieces.h"
#include "message_reader.h"
#include "vurn480_module.h"

namespace {

using vurn::fuzz::Piece;

void checkMessage(const vurn::Message& m) {
    using vurn::MessageKind;
    if (m.raw.empty()) std::abort();
    if (m.kind == MessageKind::BootCommand || m.kind == MessageKind::BootDataLine) {
        if (m.raw.compare(0, 3, std::string("\xEE\xEE\x00", 3)) != 0) std::abort();
        if (m.content.size() + 5 != m.raw.size()) std::abort();
    }
    if (m.kind == MessageKind::BootCommand && m.content.size() != 1) std::abort();
}

void decodeAlone(bool application, const std::vector<Piece>& pieces) {
    vurn::MessageReader reader;
    if (application) reader.listenAsApplication();
    else reader.listenAsBootloader();
    reader.setGapNs(500'000'000ull);
    std::uint64_t now = 0;
    std::size_t pushed = 0, accounted = 0;
    std::vector<vurn::Message> out;
    for (const Piece& piece : pieces) {
        for (char byte : piece.bytes) {
            out.clear();
            reader.push(byte, now, out);
            ++pushed;
            for (const auto& m : out) {
                checkMessage(m);
                accounted += m.skipped + m.raw.size();
            }
        }
        now += piece.pauseMs * 1'000'000ull;
    }
    // Every byte is either in a message, skipped before one, or still waiting.
    if (accounted + reader.pending() > pushed) std::abort();
}

void driveModule(std::uint8_t settingsByte, const std::vector<Piece>& pieces) {
    vurn::ModuleSettings s;
    s.flashSize = 64u * 1024u;
    s.eraseMs = 1 + settingsByte % 50;
    s.paceBaud = (settingsByte & 0x40) ? 57600 : 0;
    s.seed = settingsByte;
    vurn::Vurn480Module module(s);
    std::uint32_t now = 1000;
    for (const Piece& piece : pieces) {
        module.receive(piece.bytes, now);
        now += piece.pauseMs;
        module.takeOutput(now);
    }
    // Let everything pending finish: the module must come to rest.
    for (int i = 0; i < 1000; ++i) {
        const auto due = module.nextDueMs();
        if (!due) return;
        now = std::max(now, *due) + 1;
        module.takeOutput(now);
    }
    std::abort();  // the module keeps itself busy for ever
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::vector<Piece> pieces = vurn::fuzz::splitPieces(data + 1, size - 1, 4);
    decodeAlone((data[0] & 1) != 0, pieces);
    driveModule(data[0], pieces);
    return 0;
}
