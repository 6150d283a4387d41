/*
 * Builds a JSON object as text while fields are added: the constructor writes the opening brace,
 * the time and the event name, and each add appends a comma, the key and the value. The closing
 * brace is added only to the copy that text() returns, so more fields may follow a call to it.
 */
#include "event_report.h"

#include "hexcodec.h"

#include <cstdio>

namespace vurn {

std::string jsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (ch < 0x20 || ch >= 0x7F) {
                    // Raw bytes are not UTF-8; escape them so every line parses.
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(ch));
                }
        }
    }
    return out + "\"";
}

JsonEvent::JsonEvent(std::uint32_t tickMs, const std::string& event) {
    body_ = "{\"t\":" + std::to_string(tickMs) + ",\"event\":" + jsonQuoted(event);
}

void JsonEvent::key(const std::string& k) { body_ += "," + jsonQuoted(k) + ":"; }

JsonEvent& JsonEvent::add(const std::string& k, const std::string& value) {
    key(k);
    body_ += jsonQuoted(value);
    return *this;
}

JsonEvent& JsonEvent::addInteger(const std::string& k, std::int64_t value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

JsonEvent& JsonEvent::add(const std::string& k, bool value) {
    key(k);
    body_ += value ? "true" : "false";
    return *this;
}

JsonEvent& JsonEvent::addBytes(const std::string& k, const std::string& bytes) {
    std::string dump = hexDump(bytes);
    // Keeps a separator from trailing. Empty input has to be left alone, since pop_back() on an
    // empty string is undefined.
    if (!dump.empty()) dump.pop_back();
    return add(k, dump);
}

}  // namespace vurn
