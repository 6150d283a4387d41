// Command line, outcome mapping and terminal texts of flashvurn480-cli.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <sstream>

#include "cli_options.h"
#include "json_line.h"
#include "json_progress.h"
#include "recording_wizard.h"
#include "module_record.h"
#include "run_outcome.h"
#include "progress_line.h"

namespace vurn {
namespace {

TEST(CliOptions, Accepted) {
    const std::string package = ::testing::TempDir() + "cli_options_package.bin";
    // The parser looks whether the package exists, so a file has to be there. The unnamed stream
    // is closed at the end of the statement.
    std::ofstream(package) << "x";
    CliOptions o;
    std::string error;
    // The package is given with a small p=, which must be taken like P=.
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/ttyS0", "p=" + package, "--yes", "--log", "run.log", "--quiet"}, o,
                                error))
        << error;
    EXPECT_EQ(o.port, "/dev/ttyS0");
    EXPECT_EQ(o.packagePath, package);
    EXPECT_EQ(o.answer, AutoAnswer::Yes);
    EXPECT_EQ(o.logPath, "run.log");
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.info);

    // The same o is filled again and again. Each call has to start from the defaults: further
    // down, packagePath and port must be empty although earlier calls set them.
    ASSERT_TRUE(parseCliOptions({"--info", "--port", "/dev/x"}, o, error));
    EXPECT_TRUE(o.info);
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/x", "--no"}, o, error));
    EXPECT_EQ(o.answer, AutoAnswer::No);
    EXPECT_TRUE(o.packagePath.empty());
    EXPECT_TRUE(o.trustedKeys.empty());
    EXPECT_FALSE(o.requireSigned);
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/x", "--trust", "a.pem", "--require-signed", "--trust", "b.pem"}, o,
                                error))
        << error;
    // Unlike --log, --trust may be repeated; the keys are kept in the order given, whatever stands
    // between them.
    EXPECT_EQ(o.trustedKeys, (std::vector<std::string>{"a.pem", "b.pem"}));
    EXPECT_TRUE(o.requireSigned);
    ASSERT_TRUE(parseCliOptions({"--help"}, o, error));
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(parseCliOptions({"/?"}, o, error));  // as Windows programs take it
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(parseCliOptions({"--list-ports"}, o, error)) << error;
    EXPECT_TRUE(o.listPorts);
    EXPECT_TRUE(o.port.empty());
    // What the records say besides the run's facts.
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/x", "--module-id=SN 1", "--operator", "Ann"}, o, error)) << error;
    EXPECT_EQ(o.moduleId, "SN 1");
    EXPECT_EQ(o.operatorName, "Ann");
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/x", "--station", "--yes", "--ask-module-id"}, o, error)) << error;
    EXPECT_TRUE(o.askModuleId);
    // Delivery alone: no port, no run.
    ASSERT_TRUE(parseCliOptions({"--deliver-records", "--records-server=https://r.example", "--records-token-file",
                                 "t"},
                                o, error))
        << error;
    EXPECT_TRUE(o.deliverRecords);
    EXPECT_EQ(o.recordsServer, "https://r.example");
    EXPECT_EQ(o.recordsTokenFile, "t");
    std::remove(package.c_str());
}

// A number names COM<n> as the wizard's C= does, also when it comes twice.
TEST(CliOptions, PortByNumber) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(parseCliOptions({"--port", "3", "--port", "COM12", "--port", "0", "--yes"}, o, error)) << error;
    // 3 becomes COM3 and COM12 stays as it is, while 0 is not made into COM0 but kept as written.
    // The member port is the first entry of ports.
    EXPECT_EQ(o.ports, (std::vector<std::string>{"COM3", "COM12", "0"}));
    EXPECT_EQ(o.port, "COM3");
    // Ports are compared after a number has become its COM name, so COM3 and 3 count as the same
    // port.
    EXPECT_FALSE(parseCliOptions({"--port", "COM3", "--port", "3", "--yes"}, o, error));
    EXPECT_NE(error.find("--port COM3 is given twice"), std::string::npos) << error;
}

// A package file that exists, for the cases that need one.
std::string package() {
    // The initialiser runs once, at the first call, and later calls return the same path. The row
    // with P= given twice therefore names one existing file both times, and only the repetition
    // can be at fault.
    static const std::string path = [] {
        const std::string p = ::testing::TempDir() + "cli_options_refused.bin";
        std::ofstream(p) << "x";
        return p;
    }();
    return path;
}

// Each row gives an argument list and a part of the message it must lead to. Rows meant for a
// later check carry what earlier ones ask for, such as --yes beside --station; without it the
// missing answer could be reported instead of the mistake under test.
TEST(CliOptions, Refused) {
    const struct {
        std::vector<std::string> args;
        std::string errorPart;
    } cases[] = {
        {{}, "--port"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "/dev/x", "--log"}, "--log needs a value"},
        {{"--port", "/dev/x", "--yes", "--no"}, "exclude"},
        {{"--port", "/dev/x", "P=/no/such/package.bin"}, "package file not found: /no/such/package.bin"},
        {{"--port", "/dev/x", "P="}, "package file not found"},
        {{"--port", "/dev/x", "--frobnicate"}, "unknown argument: --frobnicate"},
        {{"--port", "/dev/x", "--trust"}, "--trust needs a value"},
        // The conflict is named before the missing answer it would make moot.
        {{"--port", "/dev/x", "--info", "--station"}, "--info asks one module: give one --port and no --station"},
        {{"--port", "/a", "--port", "/b", "--info"}, "no second --port"},
        {{"--port", "/dev/x", "--log", "a.log", "--log-dir", "logs"}, "--log and --log-dir exclude each other"},
        {{"--port", "/dev/x", "--station"}, "give --yes or --no (or --isp-only"},
        {{"--port", "/dev/x", "--isp-only", "--yes"}, "leave out --yes and --no"},
        {{"--port", "/dev/x", "--no", "--isp-only"}, "leave out --yes and --no"},
        {{"--port", "/dev/x", "--isp-only", "--info"}, "give one of them"},
        {{"--port", "/dev/x", "--info", "--progress", "json"}, "--progress json reports a run"},
        {{"--port", "/dev/x", "--progress", "xml"}, "--progress takes json or text, not xml"},
        // One label names one module.
        {{"--port", "/a", "--port", "/b", "--yes", "--module-id", "SN"}, "--module-id labels one module"},
        {{"--port", "/a", "--station", "--yes", "--module-id", "SN"}, "a station asks for each module's label"},
        {{"--port", "/a", "--ask-module-id"}, "--ask-module-id asks before each module of a station"},
        {{"--port", "/a", "--operator"}, "--operator needs a value"},
        {{"--port", "/a", "--module-id", "a", "--module-id", "b"}, "--module-id is given twice"},
        // --opt=VALUE as --opt VALUE, its mistakes included.
        {{"--port="}, "--port needs a value"},
        {{"--port=/dev/x", "--log="}, "--log needs a value"},
        {{"--port=/dev/x", "--yes=1"}, "--yes takes no value"},
        {{"--port", "/dev/x", "--log", "--quiet"}, "--log needs a value (--quiet is an option)"},
        // Given twice: refused, never the second quietly in place of the first.
        {{"--port", "/dev/x", "P=" + package(), "P=" + package()}, "P= is given twice"},
        {{"--port", "/dev/x", "--log", "a.log", "--log", "b.log"}, "--log is given twice (a.log and b.log)"},
        {{"--port", "/dev/x", "P=" + ::testing::TempDir()}, "is a folder, not a package file"},
        {{"--list-ports", "--port", "/dev/x"}, "--list-ports lists the serial ports and runs nothing"},
        {{"--yes", "--list-ports"}, "give it alone"},
        {{"--deliver-records", "--port", "/dev/x"}, "runs nothing: give it alone, or with --records-server and "
                                                    "--records-token-file (not --port)"},
        {{"--deliver-records", "--records-server"}, "--records-server needs a value"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so nothing set by an earlier row can play a part.
        CliOptions o;
        std::string error;
        EXPECT_FALSE(parseCliOptions(c.args, o, error)) << c.errorPart;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// Value options in either form, and the answers a mode gives.
TEST(CliOptions, AttachedValuesAndTheIspStageAlone) {
    CliOptions o;
    std::string error;
    // --port=3 is translated like the separate form and becomes COM3, and both ports are kept in
    // order.
    ASSERT_TRUE(parseCliOptions({"--port=/dev/a", "--port=3", "--isp-only", "--results=r.jsonl", "--log-dir=logs",
                                 "--progress=json", "--trust=k.pem", "P=" + package()},
                                o, error))
        << error;
    EXPECT_EQ(o.ports, (std::vector<std::string>{"/dev/a", "COM3"}));
    EXPECT_EQ(o.answer, AutoAnswer::IspOnly);
    EXPECT_EQ(o.resultsPath, "r.jsonl");
    EXPECT_EQ(o.logDir, "logs");
    EXPECT_EQ(o.progress, ProgressFormat::Json);
    EXPECT_EQ(o.trustedKeys, std::vector<std::string>{"k.pem"});
    EXPECT_EQ(o.packagePath, package());
    // --isp-only is an answer: the production line needs no --yes with it.
    EXPECT_TRUE(o.productionLine());
    EXPECT_EQ(answeredBy(o.answer), "--isp-only");
    // A switch may be repeated, since there is no second value that could contradict the first.
    // Options with a value, such as --log, are refused when they come twice.
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/a", "--isp-only", "--isp-only"}, o, error)) << error;
    // --help may stand beside other options, while --list-ports has to be given alone.
    ASSERT_TRUE(parseCliOptions({"--help", "--port", "/dev/a"}, o, error)) << error;
    EXPECT_TRUE(o.help);
}

TEST(RunOutcome, ExitCodes) {
    // Starts from a default RunFacts, sets the port that messages print, and lets the row change
    // the rest. What a row does not mention therefore has its default, for instance no failure and
    // no abort.
    const auto facts = [](auto change) {
        RunFacts f;
        f.report.port = "/dev/ttyS9";
        change(f);
        return f;
    };
    // For rows that need just a failure and its step; the lambda it returns is the change that
    // facts() applies.
    const auto failed = [](RunFailure why, std::uint8_t step) {
        return [why, step](RunFacts& f) { f.report.failure = why, f.report.step = step; };
    };
    // In this table 6 is the code of a completed stage, while 0, 3, 5 and 9 stand for failures. It
    // must not be read like a usual exit status, where 0 means success.
    const IspStageResult completed{IspStageOutcome::Exited, 6};
    // Rows that carry two facts at once fix which one decides: aborted with NoAnswer gives
    // kExitAborted, and ISP code 9 with eventsNotRemoved gives kExitIspFailed. flashProgrammed
    // separates runs that otherwise look alike: a completed ISP stage at step 36 gives
    // kExitProgrammed with it and kExitIspOnly without it.
    const struct {
        const char* name;
        RunFacts facts;
        int code;
        const char* messagePart;
    } cases[] = {
        {"programmed and ISP completed", facts([&](RunFacts& f) {
             f.report.engineStep = 36, f.flashProgrammed = true, f.isp = completed;
         }),
         kExitProgrammed, "ISP stage completed"},
        {"port in use", facts([](RunFacts& f) {
             f.report.failure = RunFailure::PortNotOpened, f.report.openFailure = serialio::OpenFailure::InUse;
         }),
         kExitPortNotOpened, "Port /dev/ttyS9 is in use by another program: close that program"},
        {"silent module", facts(failed(RunFailure::NoAnswer, 10)), kExitNoAnswer,
         "No answer from the module at step 10"},
        {"answered wrongly", facts(failed(RunFailure::WrongAnswer, 25)), kExitNoAnswer,
         "answered at step 25 (invitation to programming), but not with the awaited reply"},
        {"line lost", facts([](RunFacts& f) {
             f.report.failure = RunFailure::LineLost, f.report.step = 27, f.report.line = 3, f.report.lineCount = 30;
         }),
         kExitNoAnswer, "Line 3 of 30 lost"},
        {"refused", facts([](RunFacts& f) {
             f.report.failure = RunFailure::Refused, f.report.step = 13, f.report.statusByte = 0x8E;
         }),
         kExitRefused, "refused the programming (status 0x8E"},
        {"hung up", facts(failed(RunFailure::HungUp, 21)), kExitHungUp, "hung up at step 21"},
        {"internal", facts(failed(RunFailure::Internal, 35)), kExitInternal, "step 35"},
        {"declined", facts([](RunFacts& f) { f.report.engineStep = 14; }), kExitDeclined, "declined"},
        {"ISP failed after programming", facts([](RunFacts& f) {
             f.report.engineStep = 36, f.flashProgrammed = true, f.isp = {IspStageOutcome::Exited, 3};
         }),
         kExitIspFailed, "no answer from the module"},
        {"ISP stopped", facts([](RunFacts& f) {
             // A stage that was stopped has no code to give, so the message has to come from the
             // outcome alone.
             f.report.engineStep = 36, f.flashProgrammed = true, f.isp = {IspStageOutcome::Stopped, {}};
         }),
         kExitIspFailed, "did not finish in time"},
        {"ISP same version", facts([](RunFacts& f) {
             f.report.engineStep = 36, f.isp = {IspStageOutcome::Exited, 5},
             f.ispPanel = "ISP programing .Interrupted. The same program version";
         }),
         kExitIspFailed, "The same program version"},
        {"ISP only", facts([&](RunFacts& f) { f.report.engineStep = 36, f.isp = completed; }), kExitIspOnly, "skipped"},
        {"events removed", facts([](RunFacts& f) { f.report.engineStep = 32, f.flashProgrammed = true; }),
         kExitEventsRemoved, "the ISP stage was not run: run again with --isp-only"},
        // Every mode can follow the advice; the production line answers no question.
        {"ISP failed: the stage alone again", facts([](RunFacts& f) {
             f.report.engineStep = 36, f.flashProgrammed = true, f.isp = {IspStageOutcome::Exited, 0};
         }),
         kExitIspFailed, "The ISP tool reported an error: run again with --isp-only"},
        // After a reset nobody acknowledged, a silent module may sit in its
        // bootloader, which the ISP stage alone would only ask again.
        {"unacknowledged reset, silent ISP", facts([](RunFacts& f) {
             // Code 3 as in the row "ISP failed after programming", and the same exit status. The
             // flag for the unacknowledged reset changes only the advice, from the ISP stage alone
             // to a whole run.
             f.report.engineStep = 36, f.flashProgrammed = true, f.report.resetNotAcknowledged = true,
             f.isp = {IspStageOutcome::Exited, 3};
         }),
         kExitIspFailed, "may still sit in its bootloader; check the wire and the module's power, then run again "
                         "without --isp-only"},
        {"presence unanswered", facts(failed(RunFailure::NoAnswer, 10)), kExitNoAnswer,
         "may have switched to its bootloader all the same, and the next run programs it"},
        {"no version for the ISP stage alone", facts(failed(RunFailure::NoAnswer, 9)), kExitNoAnswer,
         "a whole run programs such a module"},
        {"events not removed", facts([&](RunFacts& f) {
             // Programming and ISP stage both completed, yet the status is not kExitProgrammed:
             // events left in the module have a status of their own, so that a script can tell.
             f.report.engineStep = 36, f.flashProgrammed = true, f.report.eventsNotRemoved = true, f.isp = completed;
         }),
         kExitEventsNotRemoved, "were NOT removed"},
        {"ISP failure outranks events", facts([](RunFacts& f) {
             f.report.engineStep = 36, f.report.eventsNotRemoved = true, f.isp = {IspStageOutcome::Exited, 9};
         }),
         kExitIspFailed, "unknown code 9"},
        {"abort wins", facts([](RunFacts& f) { f.aborted = true, f.report.failure = RunFailure::NoAnswer; }),
         kExitAborted, "aborted"},
        {"abort while lines are written", facts([](RunFacts& f) { f.aborted = true, f.report.engineStep = 27; }),
         kExitAborted, "aborted by the user: the module is left in its bootloader, and the next run programs it"},
        {"abort at the erase", facts([](RunFacts& f) { f.aborted = true, f.report.engineStep = 21; }), kExitAborted,
         "left in its bootloader"},
    };
    for (const auto& c : cases) {
        const RunOutcome o = decideOutcome(c.facts);
        EXPECT_EQ(o.exitCode, c.code) << c.name;
        EXPECT_NE(o.message.find(c.messagePart), std::string::npos) << c.name << ": " << o.message;
        // The station's note puts the outcome's words in front of the message.
        EXPECT_NE(o.message.rfind(outcomeName(o.exitCode) + ":", 0), 0u) << c.name << ": " << o.message;
    }
}

// --progress json: every line one object that parses, whatever bytes a port
// name or a question holds; the run's events through the bridge in order.
TEST(JsonProgressLines, EveryLineParsesAndNamesItsPort) {
    // The bridge stands between a run and the wizard: it hands calls on to inner and writes an
    // event through json when there is something new. The eight calls below, the last one made on
    // json itself, give seven lines: the repeated step and the repeated percentage add none, and
    // the question adds two, itself and its answer.
    test::RecordingWizard inner;
    inner.answers = {true};
    std::ostringstream out;
    JsonProgress json(out);
    // A start other than 0 shows up a rate counted from the clock's zero: 5000 bytes in 3000 ms
    // would give 1666 B/s instead of the 2500 expected below.
    ManualClock clock{1000};
    const std::string port = "/dev/tty\"q\"\\\x01\n\xC3\xA9\xFF";  // quote, backslash, control, é, a stray byte
    // The settings hold a function that returns the port's name, the 10000 bytes from which the
    // rate is worked out, and the text that the answer event shows under "by".
    RunEventsBridge bridge(inner, json, clock, RunEventsBridge::Settings{[&] { return port; }, 10000, "--yes"});
    bridge.showStep(9);
    bridge.showStep(9);  // lit again: nothing new to tell
    // The reply comes from inner.answers and is reported as "yes". The \r in the question must
    // arrive as \n in the JSON text.
    EXPECT_TRUE(bridge.askYesNo("Line one\rContinue with programming ?", "Warning"));
    bridge.showStep(27);
    clock.advance(2000);
    bridge.showProgress(50);
    bridge.showProgress(50);
    bridge.setIspPanel("ISP programing .ISP programming completed", PanelColour::Lime);
    ModuleRecord record;
    // The result takes its port from the record and not from the bridge, so it has to be set here
    // for the check on each line's port.
    record.port = port;
    record.exitCode = 7;
    record.reason = "tab\there";
    json.result(record);

    std::istringstream lines(out.str());
    std::vector<test::JsonObject> objects;
    // The output is split at raw newlines, so the \n in the port's name must have been written as
    // an escape: a raw one would cut an object in two, and neither half would parse.
    for (std::string line; std::getline(lines, line);) {
        const auto object = test::parseJsonObject(line);
        ASSERT_TRUE(object) << line;
        objects.push_back(*object);
    }
    ASSERT_EQ(objects.size(), 7u) << out.str();
    const char* const events[] = {"step", "question", "answer", "step", "progress", "isp", "result"};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].strings["event"], events[i]) << i;
        // Valid UTF-8 passes as it is; the stray byte reads as U+00FF.
        EXPECT_EQ(objects[i].strings["port"], "/dev/tty\"q\"\\\x01\n\xC3\xA9\xC3\xBF") << i;
    }
    // Text values are found in strings and numbers in others, where they are kept as written;
    // hence the comparison with "9" and not with 9.
    EXPECT_EQ(objects[0].others["step"], "9");
    EXPECT_EQ(objects[0].strings["text"], "Device identification");
    EXPECT_EQ(objects[1].strings["text"], "Line one\nContinue with programming ?");
    EXPECT_EQ(objects[2].strings["answer"], "yes");
    EXPECT_EQ(objects[2].strings["by"], "--yes");
    EXPECT_EQ(objects[4].others["percent"], "50");
    EXPECT_EQ(objects[4].others["bytes_per_second"], "2500");  // 5000 bytes in 2 s
    // At 50 percent 5000 of the 10000 bytes remain, and at 2500 bytes per second they take 2 s.
    EXPECT_EQ(objects[4].others["seconds_left"], "2");
    EXPECT_EQ(objects[5].strings["colour"], "lime");
    EXPECT_EQ(objects[6].others["code"], "7");
    EXPECT_EQ(objects[6].strings["reason"], "tab\there");
    // The wizard gets the second step 9 as well: repeats are dropped from the JSON lines only.
    EXPECT_EQ(inner.steps, (std::vector<std::uint8_t>{9, 9, 27}));  // everything handed on
}

TEST(StepTexts, ProgressLine) {
    // With no time passed there is no rate to work out, so the line ends after the bar. The bar
    // has 20 places of 5 percent each, so 50 percent fills 10 of them.
    EXPECT_EQ(progressLine(0, 1000, 0), "Flash programming 0% completed... [--------------------]");
    // Half of 10000 bytes in 2 s: 2500 B/s, 2 s to go.
    EXPECT_EQ(progressLine(50, 10000, 2000),
              "Flash programming 50% completed... [##########----------] 2500 B/s, 2 s left");
    // The first 58 characters reach to the closing bracket: 18 for "Flash programming ", 5 for
    // "100% ", 13 for "completed... " and 22 for the bar with its brackets. What follows the bar
    // is left open here.
    EXPECT_EQ(progressLine(100, 10000, 4000).substr(0, 58),
              "Flash programming 100% completed... [####################]");
}

}  // namespace
}  // namespace vurn
