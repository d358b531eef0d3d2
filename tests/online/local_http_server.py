#!/usr/bin/python3
"""A local HTTP(S) server for the tests of the online clients.

    local_http_server.py ROUTES.json [--tls CERT.pem KEY.pem]

Listens on 127.0.0.1 on a free port and prints "PORT <n>" on its first line of
standard output. ROUTES.json is a list of routes:

    {"path": "/ws/2/release/",          exact path, without the query
     "query": "query=release:x",         optional: the exact raw query
     "answers": [ANSWER, ...]}           used in turn; the last one repeats

and every ANSWER may have:

    "status": 200                        HTTP status
    "headers": {"Name": "value"}         extra headers ("Content-Type" included)
    "body": "text"                       body text, sent in "encoding" (default utf-8)
    "encoding": "windows-1251"
    "file": "/path"                      body from a file, as its bytes
    "delay": 1.5                         seconds before the answer starts
    "trickle": 0.5                       seconds between single body bytes
    "close": true                        drop the connection without an answer

A request no route matches gets 404. GET /_log answers the requests so far as a
JSON list of {"path", "query", "headers", "time"} (time: seconds, monotonic).
"""
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit


class Routes:
    def __init__(self, routes):
        self.routes = routes
        self.served = [0] * len(routes)
        self.log = []
        self.lock = threading.Lock()

    def answer_for(self, path, query):
        with self.lock:
            for index, route in enumerate(self.routes):
                if route["path"] != path:
                    continue
                if "query" in route and route["query"] != query:
                    continue
                answers = route["answers"]
                answer = answers[min(self.served[index], len(answers) - 1)]
                self.served[index] += 1
                return answer
        return {"status": 404, "body": "not found"}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    routes = None

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/_log":
            with self.routes.lock:
                body = json.dumps(self.routes.log).encode()
            self.send(200, {"Content-Type": "application/json"}, body)
            return
        with self.routes.lock:
            self.routes.log.append({"path": parts.path, "query": parts.query,
                                    "headers": dict(self.headers.items()), "time": time.monotonic()})
        answer = self.routes.answer_for(parts.path, parts.query)
        time.sleep(answer.get("delay", 0))
        if answer.get("close"):
            self.close_connection = True
            self.connection.close()
            return
        body = self.body_of(answer)
        self.send(answer.get("status", 200), answer.get("headers", {}), body, answer.get("trickle", 0))

    @staticmethod
    def body_of(answer):
        if "file" in answer:
            with open(answer["file"], "rb") as f:
                return f.read()
        return answer.get("body", "").encode(answer.get("encoding", "utf-8"))

    def send(self, status, headers, body, trickle=0):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            if trickle:
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(trickle)
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        Handler.routes = Routes(json.load(f))
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 5 and sys.argv[2] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
