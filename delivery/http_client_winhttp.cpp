/*
 * Makes the POST with WinHTTP in its synchronous mode, where each network call blocks until it is
 * done or fails. Session, connection and request are opened in that order, each from the one
 * before, and their destructors close them in reverse on every return. The request goes out with
 * its whole body, then the status is read, then the answer's body piece by piece. An HTTP error
 * status is still an answer; a failure is set only when a setting is refused, a checked call fails
 * or the caller cancels.
 */
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <type_traits>

#include "http_client.h"
#include "wide_text_win32.h"

namespace vurn {

namespace {

struct WinHttpFailureRow {
    DWORD code;
    HttpFailureKind kind;
    const char* text;
};
constexpr WinHttpFailureRow kWinHttpFailures[] = {
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, HttpFailureKind::Unreachable, "the server's name is not known"},
    {ERROR_WINHTTP_CANNOT_CONNECT, HttpFailureKind::Unreachable, "the server cannot be reached"},
    {ERROR_WINHTTP_CONNECTION_ERROR, HttpFailureKind::Unreachable, "the connection broke"},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, HttpFailureKind::Unreachable, "the server's answer was not HTTP"},
    {ERROR_WINHTTP_TIMEOUT, HttpFailureKind::TimedOut, "no answer within the time limit"},
    {ERROR_WINHTTP_SECURE_FAILURE, HttpFailureKind::Certificate,
     "the server's certificate is not trusted (add its CA to the machine's Trusted Root store)"},
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, HttpFailureKind::Certificate,
     "the secure connection could not be set up (is the server's CA in the machine's Trusted Root store?)"},
    {ERROR_WINHTTP_SECURE_INVALID_CA, HttpFailureKind::Certificate, "the server's certificate comes from an unknown CA"},
    {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, HttpFailureKind::Certificate,
     "the server's certificate is made for another name"},
    {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, HttpFailureKind::Certificate, "the server's certificate has expired"},
    {ERROR_WINHTTP_INVALID_URL, HttpFailureKind::Setting, "the server address is not a URL"},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, HttpFailureKind::Setting,
     "the server address must start with https:// or http://"},
    {ERROR_WINHTTP_OPERATION_CANCELLED, HttpFailureKind::Cancelled, "stopped"},
};

// The name in `call` shows only for codes outside the table: code 5 from WinHttpOpen gives
// "WinHttpOpen failed (WinHTTP error 5)", while a timeout reads the same whichever call met it.
HttpFailure winHttpFailure(const char* call, DWORD code) {
    HttpFailure failure{HttpFailureKind::Other, std::string(call) + " failed"};
    for (const WinHttpFailureRow& row : kWinHttpFailures)
        if (row.code == code) failure = {row.kind, row.text};
    failure.text += " (WinHTTP error " + std::to_string(code) + ")";
    return failure;
}

// unique_ptr skips the deleter for a null handle, so an open that failed closes nothing.
struct CloseHandle {
    void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, CloseHandle>;

}  // namespace

HttpAnswer postJson(const HttpPost& post) {
    HttpAnswer answer;
    // GetLastError is read here, before the return runs the handles' destructors, since closing
    // them could overwrite the code. Use it directly after the failed call for the same reason.
    auto fail = [&answer](const char* call) {
        answer.failure = winHttpFailure(call, ::GetLastError());
        return answer;
    };
    // WinHTTP trusts the machine's certificate store only; a file of CAs is
    // not something it can be given.
    if (!post.caFile.empty()) {
        answer.failure = HttpFailure{HttpFailureKind::Setting,
                                     "ca-file is not used on Windows: add the CA to the machine's Trusted Root "
                                     "certificate store and remove ca-file from records.conf"};
        return answer;
    }
    std::wstring url = wideText(post.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks for pointers into `url` rather than copies. `url`
    // must therefore stay unchanged until host and path are built, and the lengths are needed
    // because the parts are not null-terminated.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return fail("WinHttpCrackUrl");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The extra part is the query: path "/a" and extra "?b=1" make "/a?b=1".
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    const Handle session(::WinHttpOpen(L"FlashVurn480", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return fail("WinHttpOpen");
    // WinHTTP counts in milliseconds, so 30 seconds become 30000. The limits are set on the
    // session before the other handles are opened, as those inherit them.
    const int limit = post.timeoutSeconds * 1000;
    ::WinHttpSetTimeouts(session.get(), limit, limit, limit, limit);
    const Handle connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return fail("WinHttpConnect");
    // The secure flag, not the port, turns TLS on; without it an https address would be spoken to
    // in plain HTTP.
    const Handle request(::WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return fail("WinHttpOpenRequest");
    // Redirects would carry the token elsewhere: never followed.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    const std::wstring headers =
        L"Content-Type: application/json\r\nAuthorization: Bearer " + wideText(post.bearerToken) + L"\r\n";
    // The header length is in wide characters, the body length in bytes. The body length is given
    // twice: as what goes with this call and as the total, which are equal because nothing is
    // written later.
    if (!::WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                              const_cast<char*>(post.body.data()), static_cast<DWORD>(post.body.size()),
                              static_cast<DWORD>(post.body.size()), 0))
        return fail("WinHttpSendRequest");
    // Waits for the answer's headers; the status and the body cannot be read before this succeeds.
    if (!::WinHttpReceiveResponse(request.get(), nullptr)) return fail("WinHttpReceiveResponse");
    // The number flag makes WinHTTP store a DWORD instead of text, so `size` must start as the
    // size of that DWORD.
    DWORD status = 0, size = sizeof status;
    if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail("WinHttpQueryHeaders");
    answer.status = static_cast<long>(status);
    for (;;) {
        // Looked at before each piece of at most 4096 bytes. A cancelled answer already has its
        // status and perhaps some body, so failure must be checked first.
        if (post.cancel && post.cancel->load()) {
            answer.failure = HttpFailure{HttpFailureKind::Cancelled, "stopped"};
            return answer;
        }
        char buffer[4096];
        DWORD got = 0;
        if (!::WinHttpReadData(request.get(), buffer, sizeof buffer, &got)) return fail("WinHttpReadData");
        // A successful read of zero bytes marks the end of the answer.
        if (got == 0) break;
        answer.body.append(buffer, got);
    }
    return answer;
}

}  // namespace vurn
