#pragma once
// The wizard's modal boxes on Win32: information with one OK button, and the
// Yes/No question with the information icon. Both block their caller (and
// the owner window) until the user has answered, while the message loop
// keeps running hand-overs.
#include <windows.h>

#include <string>

namespace vurn {

void informationBox(HWND owner, const std::string& text, const std::string& title);

// True for Yes. `defaultNo` makes No the button that Enter presses.
bool questionBox(HWND owner, const std::string& text, const std::string& title, bool defaultNo);

// A text as a box must be given it: every carriage return or line feed
// becomes the CR LF pair that the system draws as one line break.
std::string boxText(const std::string& text);

}  // namespace vurn
