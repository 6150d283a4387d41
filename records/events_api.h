#pragma once
// The live events on the service's API: stations post them
// (POST /api/v1/events), boards follow them as Server-Sent Events
// (GET /api/v1/events/stream), and GET /api/v1/stations says when each
// station last sent any. Events are passed on at once and never stored.
namespace httplib {
class Server;
}

namespace vurn::records {

class EventHub;
class EventRelay;
class RecordStore;

void installEventsApi(httplib::Server& server, RecordStore& store, EventHub& hub, EventRelay& relay);

}  // namespace vurn::records
