#pragma once
// Bytes taken from a file, made safe to print: a damaged or foreign file must
// not be able to put control codes on the user's terminal or in a dialog.
#include <string>

namespace vurn {

// Printable ASCII as it is (a backslash doubled); every other byte as \xNN.
std::string escapedBytes(const std::string& bytes);

}  // namespace vurn
