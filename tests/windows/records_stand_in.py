#!/usr/bin/env python3
"""A records service stand-in on loopback for the Windows client's test:
answers every POST with each record_id "stored".

    records_stand_in.py PORT_FILE

It listens on a free loopback port and writes the port's number to PORT_FILE
once it listens, so the test starts when the stand-in is ready, not after a
guess of how long a busy machine takes to start Python.
"""
import http.server
import json
import os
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


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".new", "w") as out:
    out.write(f"{server.server_address[1]}\n")
os.rename(sys.argv[1] + ".new", sys.argv[1])
server.serve_forever()
