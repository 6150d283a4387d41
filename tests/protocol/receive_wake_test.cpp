// When received bytes wake the worker: once they can complete or refute the
// step's reply, not at every byte before that, and with the same effect as
// waking at every byte had.
#include <optional>

#include "engine_fixture.h"

namespace vurn::test {
namespace {

class ReceiveWake : public EngineTest {
protected:
    struct Run {
        std::string wakes;  // after each delivered byte: 'x' woke the worker, '.' did not
        std::uint8_t firstStepChange = 0;  // where the first step change led; 0: none
        std::uint8_t stepAfterBytes = 0;
        std::uint8_t stepAfterTimer = 0;
        std::vector<std::string> writes;
        std::vector<std::string> log;
    };

    // Puts the engine at `step` with its request sent and returns the
    // module's answer to that request ("" when the step sends nothing).
    std::string enter(std::uint8_t step) {
        nextKey = 0x0001;
        makeLines(2);
        makeEngine();
        clock.set(kStart);
        port.writes.clear();
        wizard.log.clear();
        port.Open();
        mod->setStep(step);
        const std::size_t before = port.writes.size();
        mod->dispatch();
        mod->wake().take();
        return port.writes.size() > before ? module.replyTo(port.writes.back()) : "";
    }

    // Delivers `bytes` one at a time, each a receive event of its own as a
    // module answering byte by byte gives, and dispatches as the worker
    // would: at each wake, again at once after a step change, then once the
    // step's next timer is due.
    Run deliverByteByByte(std::uint8_t step, bool everyByte, const std::string& wire) {
        enter(step);
        if (everyByte) mod->wakeOnEveryByte();
        mod->dispatch();  // the worker's look after its send, which sets what wakes it
        Run r;
        for (char c : wire) {
            clock.advance(1);
            port.deliver(std::string(1, c));
            const bool woke = mod->wake().take();
            r.wakes += woke ? 'x' : '.';
            if (!woke) continue;
            for (std::uint8_t was = mod->getStep(); mod->dispatch() != was; was = mod->getStep())
                if (r.firstStepChange == 0) r.firstStepChange = mod->getStep();
        }
        r.stepAfterBytes = mod->getStep();
        if (const std::optional<std::uint32_t> due = mod->nextLookTick()) {
            clock.set(*due);
            mod->dispatch();
        }
        r.stepAfterTimer = mod->getStep();
        r.writes = port.writes;
        r.log = wizard.log;
        return r;
    }
};

std::string wrongFirstByte(const std::string& reply) {
    // The pattern's first byte is 0xEE: a zero has lost more than one bit.
    return '\x00' + reply.substr(1);
}

// Marks for `reply` when only its last byte may wake the worker.
std::string lastByteWakes(const std::string& reply) { return std::string(reply.size() - 1, '.') + 'x'; }

TEST_F(ReceiveWake, OnlyBytesThatCanCompleteTheReplyWakeTheWorker) {
    struct Case {
        const char* name;
        std::uint8_t step;
        // What reaches the host, made from the module's answer.
        std::string (*wire)(const std::string& reply);
        // Which of those bytes wake the worker ('x').
        std::string (*wakes)(const std::string& reply);
        std::uint8_t firstStepChange;  // 0: the bytes change no step
    };
    const auto whole = [](const std::string& reply) { return reply; };
    const Case cases[] = {
        {"version reply", 9, whole, lastByteWakes, 14},
        {"presence answer", 10, whole, lastByteWakes, 11},
        {"bootloader version reply", 13, whole, lastByteWakes, 21},
        {"erase acknowledgement", 21, whole, lastByteWakes, 22},
        {"invitation acknowledgement", 25, whole, lastByteWakes, 27},
        {"data line acknowledgement", 27, whole, lastByteWakes, 28},
        {"reset acknowledgement", 30, whole, lastByteWakes, 31},
        {"events removed", 31, whole, lastByteWakes, 32},
        {"partial data line acknowledgement", 27,
         [](const std::string& reply) { return reply.substr(0, reply.size() - 1); },
         [](const std::string& reply) { return std::string(reply.size() - 1, '.'); }, 0},
        // The next line goes out at once; the garbage is short of its reply.
        {"data line acknowledgement, then garbage", 27,
         [](const std::string& reply) { return reply + "\x55\x66\x77"; },
         [](const std::string& reply) { return lastByteWakes(reply) + "..."; }, 28},
        // Once as many bytes as a reply has are in, every byte may end one.
        {"garbage, then the data line acknowledgement", 27,
         [](const std::string& reply) { return "\x55\x66\x77" + reply; },
         [](const std::string& reply) { return "..." + std::string(reply.size(), 'x'); }, 28},
        {"wrong data line acknowledgement of the right length", 27, wrongFirstByte, lastByteWakes, 0},
        {"wrong erase acknowledgement of the right length", 21, wrongFirstByte, lastByteWakes, 0},
        {"garbage while the question is open", 14, [](const std::string&) { return std::string("\x01\x02"); },
         [](const std::string&) { return std::string("xx"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = enter(c.step);
        ASSERT_TRUE(c.step == 14 || !reply.empty());
        const std::string wire = c.wire(reply);

        const Run before = deliverByteByByte(c.step, true, wire);
        const Run now = deliverByteByByte(c.step, false, wire);
        EXPECT_EQ(before.wakes, std::string(wire.size(), 'x'));
        EXPECT_EQ(now.wakes, c.wakes(reply));
        EXPECT_EQ(now.firstStepChange, c.firstStepChange);
        // Acted on at the same byte, and the step's next timer (a resend, a
        // limit) then does the same.
        EXPECT_EQ(now.firstStepChange, before.firstStepChange);
        EXPECT_EQ(now.stepAfterBytes, before.stepAfterBytes);
        EXPECT_EQ(now.stepAfterTimer, before.stepAfterTimer);
        EXPECT_EQ(now.writes, before.writes);
        EXPECT_EQ(now.log, before.log);
    }
}

// A step change sets the wake back to every byte until the new step's first
// look, so a step that has not yet sent its frame misses nothing.
TEST_F(ReceiveWake, AStepChangeWakesOnTheNextByteAgain) {
    const std::string reply = enter(27);
    mod->dispatch();
    port.deliver(reply.substr(0, 1));
    EXPECT_FALSE(mod->wake().take());
    mod->setStep(25);
    port.deliver(reply.substr(1, 1));
    EXPECT_TRUE(mod->wake().take());
}

}  // namespace
}  // namespace vurn::test
