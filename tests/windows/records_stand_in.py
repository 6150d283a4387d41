#!/usr/bin/env python3
"""A records service stand-in on loopback for the Windows client's test:
answers every POST with each record_id "stored" and logs what came in.

    records_stand_in.py PORT
"""
import http.server
import json
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        records = json.loads(body)
        answer = json.dumps({"results": [{"record_id": r["record_id"], "status": "stored"} for r in records]})
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer.encode())

    def log_message(self, *args):
        pass


http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
