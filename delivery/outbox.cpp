#include "outbox.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "replace_file.h"

namespace vurn {

namespace {

// A file that cannot be opened gives an empty string, which startOffset takes as nothing
// delivered.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool isBlank(const std::string& line) {
    // "\r" counts as blank so that waitingCount, which does not strip it, skips the same lines as
    // nextBatch.
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// A line the service could take: a JSON object. Anything else is set aside
// with the reason, since it would spoil every batch it went into.
SetAsideRecord checkLine(const std::string& line, std::string& recordId) {
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_discarded()) return {line, "", "the line is not JSON (a damaged records file?)"};
    if (!record.is_object()) return {line, "", "the line is JSON but not a record (not an object)"};
    // The service names each record in its answer by this id alone.
    const auto id = record.find("record_id");
    if (id == record.end() || !id->is_string() || id->get<std::string>().empty())
        return {line, "", "the record has no record_id"};
    recordId = id->get<std::string>();
    // An empty reason is the sign of a good line; nextBatch tests nothing else.
    return {};
}

}  // namespace

Outbox::Outbox(std::string recordsFile) : recordsFile_(std::move(recordsFile)) {}

std::uint64_t Outbox::startOffset() const {
    const std::string text = readWhole(deliveredFile());
    std::uint64_t offset = 0;
    // Parsing stops at the first non-digit, so "1234\n" gives 1234. Text without a leading number,
    // or a number too large, starts again from 0.
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), offset);
    if (fault != std::errc() || end == text.data()) return 0;
    std::error_code ec;
    const auto size = std::filesystem::file_size(recordsFile_, ec);
    // A records file shorter than what was delivered is a new file: all of
    // it is sent again, which the service takes as "already stored".
    return ec || size < offset ? 0 : offset;
}

OutboxBatch Outbox::nextBatch(std::size_t maxRecords, std::size_t maxBytes, std::string& error) const {
    OutboxBatch batch;
    batch.end = startOffset();
    errno = 0;
    std::ifstream in(recordsFile_, std::ios::binary);
    if (!in) {
        // The open's own error decides: a station's first record may be
        // written between an open that found no file and a later look, and no
        // file yet is nothing to send. Only when the open did not say why
        // does a look at the name stand in for it.
        const int why = errno;
        std::error_code ec;
        if (why == ENOENT || (why == 0 && !std::filesystem::exists(recordsFile_, ec))) return batch;
        error = "cannot read the records file " + recordsFile_;
        if (why != 0) error += ": " + std::generic_category().message(why);
        return batch;
    }
    in.seekg(static_cast<std::streamoff>(batch.end));
    std::size_t bytes = 0;
    std::string line;
    while (batch.records.size() < maxRecords && std::getline(in, line)) {
        if (in.eof()) break;  // no line end yet: a writer is still at it
        const std::uint64_t next = batch.end + line.size() + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (isBlank(line)) {
            batch.end = next;
            continue;
        }
        if (line.size() > maxBytes) {
            batch.refused.push_back({line, "", "the record is larger than one delivery may be"});
            batch.end = next;
            continue;
        }
        if (bytes + line.size() > maxBytes && !batch.records.empty()) break;
        std::string recordId;
        SetAsideRecord bad = checkLine(line, recordId);
        if (!bad.reason.empty()) batch.refused.push_back(std::move(bad));
        else {
            bytes += line.size();
            batch.records.push_back({line, recordId});
        }
        batch.end = next;
    }
    return batch;
}

// Includes lines that nextBatch would refuse, but not an unfinished last line.
std::size_t Outbox::waitingCount() const {
    std::ifstream in(recordsFile_, std::ios::binary);
    if (!in) return 0;
    in.seekg(static_cast<std::streamoff>(startOffset()));
    std::size_t count = 0;
    std::string line;
    while (std::getline(in, line) && !in.eof())
        if (!isBlank(line)) ++count;
    return count;
}

// The refused records are written before the offset moves: a stop in between may write them twice
// but cannot lose them.
bool Outbox::markDelivered(std::uint64_t end, const std::vector<SetAsideRecord>& refused, std::string& error) {
    if (!refused.empty()) {
        std::ofstream out(refusedFile(), std::ios::binary | std::ios::app);
        for (const SetAsideRecord& record : refused) {
            const nlohmann::json entry = {{"record_id", record.recordId}, {"reason", record.reason}, {"line", record.line}};
            // A damaged line may hold invalid UTF-8, on which dump would throw by default; here
            // such bytes are replaced.
            out << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        }
        // Flushing brings out write errors while the offset can still stay where it is.
        out.flush();
        if (!out) {
            error = "cannot write " + refusedFile() + "; the refused records stay waiting";
            return false;
        }
    }
    return replaceFile(deliveredFile(), std::to_string(end) + "\n", error);
}

}  // namespace vurn
