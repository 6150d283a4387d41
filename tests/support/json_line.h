#pragma once
// A strict reader of one JSON text, for tests that check what a program
// writes as JSON lines: false for anything that is not exactly one valid
// JSON value. An object's top-level members come back with their values,
// strings decoded and other values as written.
#include <map>
#include <optional>
#include <string>

namespace vurn::test {

struct JsonObject {
    std::map<std::string, std::string> strings;  // string members, decoded (UTF-8)
    std::map<std::string, std::string> others;   // numbers, true, false, null, arrays, objects: as written
    bool has(const std::string& name) const { return strings.count(name) || others.count(name); }
};

// The object `text` holds, or nothing when it is not one valid JSON object.
std::optional<JsonObject> parseJsonObject(const std::string& text);

}  // namespace vurn::test
