/*
 * Shows the modal boxes after turning all line breaks in the message into CR LF; titles go through
 * unchanged.
 */
#include "message_boxes.h"

namespace vurn {

std::string boxText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            shown += "\r\n";
            // An existing CR LF pair counts as one break, so text already converted comes out the
            // same, while two line feeds give two breaks.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            shown += c;
        }
    }
    return shown;
}

void informationBox(HWND owner, const std::string& text, const std::string& title) {
    MessageBoxA(owner, boxText(text).c_str(), title.c_str(), MB_OK | MB_SETFOREGROUND);
}

bool questionBox(HWND owner, const std::string& text, const std::string& title, bool defaultNo) {
    const UINT style = MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND |
                       (defaultNo ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
    // Anything but Yes counts as No, including the 0 that MessageBoxA returns when it fails.
    return MessageBoxA(owner, boxText(text).c_str(), title.c_str(), style) == IDYES;
}

}  // namespace vurn
