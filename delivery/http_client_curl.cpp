/*
 * Sends one JSON body with libcurl's easy interface and returns the status and body, or a failure
 * in words. postJson sets up a fresh handle, then blocks in curl_easy_perform, which calls
 * collectBody for each piece of the answer and checkCancel to ask whether to go on. A failed
 * transfer goes through curlFailure, while an HTTP status such as 401 counts as an answer that the
 * caller must judge. libcurl does not copy the request body or the header list, so both must stay
 * alive until the perform call returns.
 */
#include <curl/curl.h>

#include <memory>

#include "http_client.h"

namespace vurn {

namespace {

// What went wrong, in words for a technician; curl's own words follow. Its
// texts name the host and the cause, never the request's headers.
struct CurlFailureRow {
    CURLcode code;
    HttpFailureKind kind;
    const char* text;
};
constexpr CurlFailureRow kCurlFailures[] = {
    {CURLE_COULDNT_RESOLVE_HOST, HttpFailureKind::Unreachable, "the server's name is not known"},
    {CURLE_COULDNT_RESOLVE_PROXY, HttpFailureKind::Unreachable, "the proxy's name is not known"},
    {CURLE_COULDNT_CONNECT, HttpFailureKind::Unreachable, "the server cannot be reached"},
    {CURLE_SEND_ERROR, HttpFailureKind::Unreachable, "the connection broke while sending"},
    {CURLE_RECV_ERROR, HttpFailureKind::Unreachable, "the connection broke while receiving"},
    {CURLE_GOT_NOTHING, HttpFailureKind::Unreachable, "the server closed the connection without an answer"},
    {CURLE_OPERATION_TIMEDOUT, HttpFailureKind::TimedOut, "no answer within the time limit"},
    {CURLE_PEER_FAILED_VERIFICATION, HttpFailureKind::Certificate,
     "the server's certificate is not trusted (check the records setting's ca-file)"},
    {CURLE_SSL_CACERT_BADFILE, HttpFailureKind::Setting, "the ca-file cannot be read as certificates"},
    {CURLE_SSL_CONNECT_ERROR, HttpFailureKind::Certificate, "the secure connection could not be set up"},
    {CURLE_ABORTED_BY_CALLBACK, HttpFailureKind::Cancelled, "stopped"},
    {CURLE_URL_MALFORMAT, HttpFailureKind::Setting, "the server address is not a URL"},
    {CURLE_UNSUPPORTED_PROTOCOL, HttpFailureKind::Setting, "the server address must start with https:// or http://"},
};

// A code missing from the table keeps the kind Other and the general text.
HttpFailure curlFailure(CURLcode code, const char* details) {
    HttpFailure failure{HttpFailureKind::Other, "the request failed"};
    for (const CurlFailureRow& row : kCurlFailures)
        if (row.code == code) failure = {row.kind, row.text};
    // The buffer holds the particulars of this transfer; when libcurl left it empty, its fixed
    // text for the code is used.
    const std::string said = details[0] ? details : curl_easy_strerror(code);
    failure.text += " (" + said + ")";
    return failure;
}

// One answer may come in many pieces, none null-terminated. Returning a count other than the bytes
// given would make libcurl abort the transfer.
size_t collectBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Nonzero ends the transfer with CURLE_ABORTED_BY_CALLBACK, which the table turns into Cancelled.
// A null flag lets it run on.
int checkCancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
    return flag && flag->load() ? 1 : 0;
}

struct CurlSetup {
    CurlSetup() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

HttpAnswer postJson(const HttpPost& post) {
    // A local static is initialised once even if several threads post at the same time, and before
    // the first handle is made.
    static const CurlSetup setup;
    HttpAnswer answer;
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        answer.failure = HttpFailure{HttpFailureKind::Other, "the HTTP client could not start"};
        return answer;
    }
    const std::string authorization = "Authorization: Bearer " + post.bearerToken;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, authorization.c_str());
    char details[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, post.url.c_str());
    // Only these two: the token must never go out by another protocol, and
    // redirects are not followed (curl's default), so it goes nowhere else.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post.body.data());
    // With the size given, libcurl does not look for a terminating null to find the body's end.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.body.size()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(post.timeoutSeconds));
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!post.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, post.caFile.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, post.cancel);
    // Progress calls are off by default; without this line checkCancel would not run.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, details);
    const CURLcode code = curl_easy_perform(handle);
    curl_slist_free_all(headers);
    // Part of the body may have arrived by now while status is still 0, so callers must look at
    // failure first.
    if (code != CURLE_OK) {
        answer.failure = curlFailure(code, details);
        return answer;
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

}  // namespace vurn
