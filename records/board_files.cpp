#include "board_files.h"

#include <httplib.h>

#include <cstddef>
#include <string>

// Made at build time from records/board/ by embed_resource (records/CMakeLists.txt).
extern const unsigned char vurn_resource_board_index_html_data[];
extern const std::size_t vurn_resource_board_index_html_size;
extern const unsigned char vurn_resource_board_board_js_data[];
extern const std::size_t vurn_resource_board_board_js_size;
extern const unsigned char vurn_resource_board_board_css_data[];
extern const std::size_t vurn_resource_board_board_css_size;

namespace vurn::records {
namespace {

struct BoardFile {
    const char* pathPattern;  // httplib matches a route as a regular expression
    const char* contentType;
    const unsigned char* data;
    const std::size_t* size;
};

const BoardFile kBoardFiles[] = {
    {"/", "text/html; charset=utf-8", vurn_resource_board_index_html_data, &vurn_resource_board_index_html_size},
    {R"(/board/board\.js)", "text/javascript; charset=utf-8", vurn_resource_board_board_js_data,
     &vurn_resource_board_board_js_size},
    {R"(/board/board\.css)", "text/css; charset=utf-8", vurn_resource_board_board_css_data,
     &vurn_resource_board_board_css_size},
};

// The page runs only its own files and talks only to this service: an
// injected script or a framing page gets nowhere, and the viewer's token
// (kept by the page) cannot be sent elsewhere.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace

void installBoardFiles(httplib::Server& server) {
    for (const BoardFile& file : kBoardFiles) {
        server.Get(file.pathPattern, [&file](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Security-Policy", kContentSecurityPolicy);
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("Referrer-Policy", "no-referrer");
            // A new service version brings its own page: asked again each time (the files are small).
            res.set_header("Cache-Control", "no-cache");
            res.set_content(std::string(reinterpret_cast<const char*>(file.data), *file.size), file.contentType);
        });
    }
}

}  // namespace vurn::records
