#include "records_csv.h"

#include <nlohmann/json.hpp>

#include "record_check.h"

namespace vurn::records {
namespace {

std::string cell(const nlohmann::json& value) {
    if (value.is_null()) return {};
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    // A text a spreadsheet would run as a formula (a module label typed as
    // "=HYPERLINK(...)") is shown as text: the usual leading apostrophe.
    if (value.is_string() && !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
        text.insert(0, 1, '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::string recordsCsv(const std::vector<std::string>& recordJsonTexts) {
    const auto names = recordFieldNames();
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i];
    out += "\r\n";
    for (const auto& text : recordJsonTexts) {
        const auto record = nlohmann::json::parse(text, nullptr, false);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ',';
            if (record.is_object() && record.contains(names[i])) out += cell(record[names[i]]);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace vurn::records
