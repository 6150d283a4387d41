#pragma once
// Stored records as a spreadsheet table: a header row of the field names,
// then one row per record (RFC 4180, CRLF line ends).
#include <string>
#include <vector>

namespace vurn::records {

std::string recordsCsv(const std::vector<std::string>& recordJsonTexts);

}  // namespace vurn::records
