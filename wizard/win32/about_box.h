#pragma once
// The About box: a small tool window on top of the others, centred on the
// screen, listing the loaded package's identity and the loader's version.
// Any mouse button on the list (or Esc) hides it.
#include <windows.h>

#include <functional>
#include <string>

#include "package.h"

namespace vurn {

class AboutBox {
public:
    explicit AboutBox(std::function<TFirmInfo()> info);
    ~AboutBox();
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;

    // Fills and shows the box; when it is already visible, only raises it.
    void showAbout();
    void hide();
    // A line under the identity, e.g. why the built-in package is in use.
    void setNote(const std::string& note) { note_ = note; }
    HWND handle() const { return window_; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR owner);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void fill();
    void applyDpi();

    std::function<TFirmInfo()> info_;
    std::string note_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH silver_ = nullptr;
};

// A date in the user's short date format.
std::string userShortDate(const DateTime& date);

}  // namespace vurn
