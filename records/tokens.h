#pragma once
// Access tokens: 256 random bits shown once as hexadecimal; the database
// keeps only their SHA-256, so a copy of it lets nobody in.
#include <string>

namespace vurn::records {

std::string newToken();
std::string tokenHash(const std::string& token);

}  // namespace vurn::records
