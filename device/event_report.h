#pragma once
// One event the module saw or did, written as one JSON object on one line so
// that a report file can be read line by line by scripts and tests.
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace vurn {

class JsonEvent {
public:
    JsonEvent(std::uint32_t tickMs, const std::string& event);
    JsonEvent& add(const std::string& key, const std::string& value);
    JsonEvent& add(const std::string& key, const char* value) { return add(key, std::string(value)); }
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    JsonEvent& add(const std::string& key, T value) {
        return addInteger(key, static_cast<std::int64_t>(value));
    }
    JsonEvent& add(const std::string& key, bool value);
    // Bytes as upper-case hex pairs separated by blanks.
    JsonEvent& addBytes(const std::string& key, const std::string& bytes);
    std::string text() const { return body_ + "}"; }

private:
    JsonEvent& addInteger(const std::string& key, std::int64_t value);
    void key(const std::string& k);
    std::string body_;
};

std::string jsonQuoted(const std::string& text);

using ReportSink = std::function<void(const std::string& jsonLine)>;

}  // namespace vurn
