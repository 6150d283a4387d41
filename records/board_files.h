#pragma once
// The line board's page (records/board/), carried inside the program and
// served without a token: `GET /` the page, `GET /board/<file>` its script
// and style. The page reads everything else through the API with the
// viewer's token.
namespace httplib {
class Server;
}

namespace vurn::records {

void installBoardFiles(httplib::Server& server);

}  // namespace vurn::records
