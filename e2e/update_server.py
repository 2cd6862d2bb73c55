#!/usr/bin/env python3
"""Serves a folder over HTTP on the loopback address for the update test.

Picks a free port and writes it to PORT_FILE, records every request as
"METHOD PATH STATUS" in REQUEST_LOG, and stops by itself after MAX_SECONDS.
"""
import argparse
import functools
import http.server
import os
import threading


class RecordingHandler(http.server.SimpleHTTPRequestHandler):
    request_log = None

    def log_request(self, code="-", size="-"):
        with open(self.request_log, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path} {code}\n")

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass  # requests go to the request log only


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("directory")
    parser.add_argument("port_file")
    parser.add_argument("request_log")
    parser.add_argument("max_seconds", type=float)
    args = parser.parse_args()

    RecordingHandler.request_log = args.request_log
    handler = functools.partial(RecordingHandler, directory=args.directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    timer = threading.Timer(args.max_seconds, server.shutdown)
    timer.daemon = True
    timer.start()
    # Written whole before it is visible, so a reader never sees half a number.
    temporary = args.port_file + ".tmp"
    with open(temporary, "w", encoding="utf-8") as port_file:
        port_file.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
