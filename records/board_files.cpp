#include "board_files.h"

#include <httplib.h>

#include <string>

namespace vurn::records {
namespace {

// The page runs only its own files and talks only to this service: an
// injected script or a framing page gets nowhere, and the viewer's token
// (kept by the page) cannot be sent elsewhere.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

const char* contentType(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    return "text/javascript; charset=utf-8";
}

const BoardFile* findBoardFile(std::string_view name) {
    for (const BoardFile& file : boardFiles())
        if (file.name == name) return &file;
    return nullptr;
}

void send(const BoardFile* file, httplib::Response& res) {
    // No such file: httplib's error handler (records_api.cpp) says so.
    if (!file) {
        res.status = 404;
        return;
    }
    res.set_header("Content-Security-Policy", kContentSecurityPolicy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    // A new service version brings its own page: asked again each time (the files are small).
    res.set_header("Cache-Control", "no-cache");
    res.set_content(std::string(reinterpret_cast<const char*>(file->data), *file->size), contentType(file->name));
}

}  // namespace

void installBoardFiles(httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { send(findBoardFile("index.html"), res); });
    server.Get(R"(/board/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
        send(findBoardFile(req.matches[1].str()), res);
    });
}

}  // namespace vurn::records
