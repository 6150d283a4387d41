// The production line's options, log file names and module records.
#include <gtest/gtest.h>

#include "cli_options.h"
#include "module_record.h"
#include "port_log_name.h"

namespace vurn {
namespace {

// The order of --port on the command line is the order of o.ports, and o.port repeats the first of
// them.
TEST(ProductionLineOptions, SeveralPortsInOrder) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/ttyUSB0", "--yes", "--port", "/dev/ttyUSB1", "--results", "r.jsonl",
                                 "--log-dir", "logs", "--station"},
                                o, error))
        << error;
    EXPECT_EQ(o.ports, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
    EXPECT_EQ(o.port, "/dev/ttyUSB0");
    EXPECT_EQ(o.resultsPath, "r.jsonl");
    EXPECT_EQ(o.logDir, "logs");
    EXPECT_TRUE(o.station);
    EXPECT_TRUE(o.productionLine());

    // Parses into the already filled o on purpose: if the second port, --station or the other
    // settings of the first call were left over, one plain port would still count as a production
    // line.
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/ttyUSB0"}, o, error)) << error;
    EXPECT_FALSE(o.productionLine());
}

TEST(ProductionLineOptions, Refused) {
    // Each row is meant to fail for the reason in errorPart. The row with /dev/a twice therefore
    // also passes --yes, as two ports without an answer would already be refused by the rule of
    // the first row.
    const struct {
        std::vector<std::string> args;
        const char* errorPart;
    } cases[] = {
        {{"--port", "/dev/a", "--port", "/dev/b"}, "give --yes or --no"},
        {{"--port", "/dev/a", "--station"}, "with --station nobody is asked"},
        {{"--port", "/dev/a", "--results", "r.jsonl"}, "with --results nobody is asked"},
        {{"--port", "/dev/a", "--port", "/dev/a", "--yes"}, "/dev/a is given twice"},
        {{"--port", "/dev/a", "--port", "/dev/b", "--no", "--info"}, "--info asks one module"},
        {{"--port", "/dev/a", "--port", "/dev/b", "--no", "--log", "x.log"}, "give --log-dir DIR"},
        {{"--port", "/dev/a", "--no", "--log", "x.log", "--log-dir", "d"}, "exclude each other"},
        {{"--port", "/dev/a", "--yes", "--results"}, "--results needs a value"},
        {{"--port", "/dev/a", "--yes", "--log-dir"}, "--log-dir needs a value"},
    };
    for (const auto& c : cases) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(parseCliOptions(c.args, o, error)) << c.errorPart;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

TEST(PortLogName, StaysInsideTheDirectory) {
    // Separators and other characters unfit for a name become underscores, one per byte: the two
    // bytes of \xC3\xA9 and the newline give three. Dots and underscores at the front are dropped,
    // so "../../etc/passwd" ends as etc_passwd and cannot climb out of the directory. When nothing
    // remains, as for ".." or "/", the name is "port".
    const struct {
        const char* port;
        const char* name;
    } cases[] = {
        {"/dev/ttyUSB0", "dev_ttyUSB0.log"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A9XK-if00-port0", "dev_serial_by-id_usb-FTDI_FT232R_A9XK-if00-port0.log"},
        {"../../etc/passwd", "etc_passwd.log"},
        {"..", "port.log"},
        {"/", "port.log"},
        {"COM3", "COM3.log"},
        {"\\\\.\\COM10", "COM10.log"},
        {".hidden", "hidden.log"},
        {"a b*c?", "a_b_c_.log"},
        {"/dev/tty\xC3\xA9\n", "dev_tty___.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(portLogName(c.port), c.name) << c.port;
    // 255 bytes is the usual limit for one file name, so a long port name has to be cut with room
    // left for ".log".
    EXPECT_LE(portLogName(std::string(5000, 'x')).size(), 255u);
}

TEST(PortLogName, CoincidingNamesAreMadeDistinct) {
    // The results stand in the order of the ports. Slash and space both turn into an underscore,
    // so the first three ports all want dev_a_b.log: the earliest keeps it, the later ones get -2
    // and -3. In the second list a_b has already taken a_b-2.log when the port a_b-2 comes, which
    // therefore becomes a_b-2-2.log.
    EXPECT_EQ(portLogNames({"/dev/a_b", "/dev/a/b", "/dev/a b", "/dev/c"}),
              (std::vector<std::string>{"dev_a_b.log", "dev_a_b-2.log", "dev_a_b-3.log", "dev_c.log"}));
    // A port whose own name looks like a numbered one still gets a file of its own.
    EXPECT_EQ(portLogNames({"a/b", "a_b", "a_b-2"}),
              (std::vector<std::string>{"a_b.log", "a_b-2.log", "a_b-2-2.log"}));
}

// Each text as the JSON string it must come out as, compared as JSON: what
// matters is the decoded text (stray bytes as the character of their number),
// not which escapes the library chose.
TEST(JsonString, EscapesWhatJsonRequires) {
    // text is a std::string so that it can hold a NUL: that row passes the length 9, since a plain
    // literal would end after "nul".
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"plain /dev/ttyUSB0", "\"plain /dev/ttyUSB0\""},
        {"say \"no\"", "\"say \\\"no\\\"\""},
        {"C:\\ports\\COM3", "\"C:\\\\ports\\\\COM3\""},
        {"two\nlines\ttab", "\"two\\nlines\\ttab\""},
        {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
        {"\x7f", "\"\\u007f\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                // valid UTF-8 stays
        {"\xFF\xC3", "\"\\u00ff\\u00c3\""},                 // stray bytes and a cut sequence
        {"\xC0\xAF", "\"\\u00c0\\u00af\""},                 // an overlong '/'
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},      // a surrogate
    };
    for (const auto& c : cases) {
        // utf8ForJson has to come first, because the library by default throws when it writes a
        // string that is not valid UTF-8.
        const std::string written = jsonLine(nlohmann::ordered_json(utf8ForJson(c.text)));
        EXPECT_EQ(nlohmann::json::parse(written), nlohmann::json::parse(c.json)) << written;
    }
}

TEST(ModuleRecordJson, OneLineWithEveryField) {
    // Fields not set here must still appear in the line: signer, station and operator as null, but
    // record_id, started and tool_version as empty strings.
    ModuleRecord r;
    r.time = "2026-12-17T09:41:07Z";
    r.port = "/dev/ttyUSB1";
    r.exitCode = 4;
    r.reason = "Line 3 of 30 lost: \"x\"";
    // Written with one decimal: 12.345 becomes 12.3.
    r.seconds = 12.345;
    r.moduleVersion = "1.24";
    r.moduleBuilt = "2025-01-01";
    r.packageVersion = "1.25";
    r.packageBuilt = "2025-12-16";
    r.linesWritten = 2;
    // Compared as text, not as parsed JSON, so the order of the keys is checked too.
    EXPECT_EQ(recordJson(r),
              "{\"time\":\"2026-12-17T09:41:07Z\",\"port\":\"/dev/ttyUSB1\",\"code\":4,\"outcome\":\"no answer\","
              "\"seconds\":12.3,\"module_version\":\"1.24\",\"module_built\":\"2025-01-01\","
              "\"package_version\":\"1.25\",\"package_built\":\"2025-12-16\",\"signer\":null,\"lines_written\":2,"
              "\"reason\":\"Line 3 of 30 lost: \\\"x\\\"\",\"schema\":1,\"record_id\":\"\",\"started\":\"\","
              "\"front_end\":\"\",\"station\":null,\"operator\":null,\"tool_version\":\"\",\"package_sha256\":null,"
              "\"package_file\":null,\"package_missing\":null,\"module_id\":null}");

    // A success has no reason, a module that gave no version none either.
    r.exitCode = 0;
    r.moduleVersion.clear();
    r.moduleBuilt.clear();
    const std::string ok = recordJson(r);
    EXPECT_NE(ok.find("\"reason\":null"), std::string::npos) << ok;
    EXPECT_NE(ok.find("\"module_version\":null,\"module_built\":null"), std::string::npos) << ok;
    // The results file is read back one record per line, so a newline inside a record would split
    // it.
    EXPECT_EQ(ok.find('\n'), std::string::npos);

    // A package signed by a trusted key names it.
    r.signer = "acme.pub.pem (45650f37d90318c8)";
    const std::string signedRecord = recordJson(r);
    EXPECT_NE(signedRecord.find("\"signer\":\"acme.pub.pem (45650f37d90318c8)\","), std::string::npos) << signedRecord;
}

TEST(ModuleRecordJson, ModuleVersionFromItsDigits) {
    // After three digits of version come day, month and year: 100311209 is 1.00, day 31, month 12,
    // year 09. A 31 cannot be a month, so this row would expose a swapped order.
    const struct {
        const char* digits;
        const char* version;
        const char* built;
    } cases[] = {
        {"124010125", "1.24", "2025-01-01"},
        {"100311209", "1.00", "2009-12-31"},
        {"12x010125", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both start as "old" to show that unreadable or empty digits clear them; otherwise a
        // record could carry the version of another module.
        std::string version = "old", built = "old";
        describeModuleVersion(c.digits, version, built);
        EXPECT_EQ(version, c.version) << c.digits;
        EXPECT_EQ(built, c.built) << c.digits;
    }
}

TEST(ModuleRecordJson, EveryExitCodeHasAName) {
    // rfind with position 0 matches only at the start, so npos means the code has a name of its
    // own and not the "exit N" that an unknown code such as 42 gets.
    for (int code = 0; code <= 13; ++code) EXPECT_EQ(outcomeName(code).rfind("exit ", 0), std::string::npos) << code;
    EXPECT_EQ(outcomeName(9), "events removed, no ISP");
    EXPECT_EQ(outcomeName(42), "exit 42");
}

TEST(ModuleRecordJson, TimeIsUtcIso8601) {
    const std::string now = utcNow();
    // The clock differs on each run, so only the shape is checked, as in 2026-12-17T09:41:07Z with
    // its 20 characters. The assertion stops the test before a shorter string is indexed.
    ASSERT_EQ(now.size(), 20u) << now;
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now.back(), 'Z');
}

}  // namespace
}  // namespace vurn
