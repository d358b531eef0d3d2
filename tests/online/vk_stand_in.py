#!/usr/bin/python3
"""A stand-in for the VK audio API and its sign-in pages, for tests and trials.

    vk_stand_in.py [--tracks N] [--albums N] [--token T] [--audio-bytes N]
                   [--chunk-delay S] [--fixtures DIR]

Listens on 127.0.0.1 on a free port and prints "PORT <n>" on its first line. It
keeps one user's collection (N generated tracks, some in albums) and a catalogue
of other users' tracks to search, and answers the audio methods in their old
layouts: lists are "response" arrays, those of searches and albums led by the
total count. The methods change the collection as VK would.

    /method/audio.<name>?...&access_token=T   the API
    /authorize?...redirect_uri=R              signs in at once: redirects to
                                              R#access_token=<new>&expires_in=86400&user_id=1
    /blank.html                               the page the sign-in ends on
    /audio/<aid>.mp3                          the track's file: --audio-bytes bytes
                                              in 64 KiB chunks, --chunk-delay apart
    /_control?revoke_after=N                  after N more API calls every token expires
    /_control?too_many=N                      the next N API calls answer code 6
    /_control?grant=T                         T becomes a valid token
    /_state                                   the collection and albums, as JSON
    /_log                                     the requests so far: {"path", "query", "time"}

Errors have VK's shape; with --fixtures the stored real answers of codes 5 and
100 are sent as they are.
"""
import argparse
import json
import os
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, urlsplit

USER_ID = 1
ARTISTS = ["Кино", "Аквариум", "ДДТ", "Ария", "Сплин", "Земфира", "Мумий Тролль", "Би-2",
           "Radiohead", "Portishead", "Massive Attack", "The Prodigy", "Moby", "Björk"]
WORDS = ["Звезда", "Город", "Ночь", "Дорога", "Небо", "Осень", "Ветер", "Река",
         "Light", "Dream", "River", "Fire", "Glory", "Teardrop"]
CHUNK = 64 * 1024


class State:
    def __init__(self, args):
        self.lock = threading.Lock()
        self.tokens = {args.token}
        self.revoke_after = None
        self.too_many = 0
        self.audio_bytes = args.audio_bytes
        self.chunk_delay = args.chunk_delay
        self.fixtures = args.fixtures
        self.log = []
        self.next_id = 1000
        self.albums = []
        self.tracks = []
        self.lyrics = {}
        for a in range(args.albums):
            self.albums.append({"owner_id": USER_ID, "album_id": 100 + a,
                                "title": "%s — альбом %d" % (ARTISTS[a % len(ARTISTS)], a + 1)})
        for i in range(args.tracks):
            track = self.new_track(USER_ID, ARTISTS[i % len(ARTISTS)],
                                   "%s %d" % (WORDS[i % len(WORDS)], i + 1), 120 + i % 240)
            if self.albums and i % 3 == 0:
                track["album"] = self.albums[(i // 3) % len(self.albums)]["album_id"]
            if i % 5 == 0:
                track["lyrics_id"] = self.add_lyrics("Первая строка %d\nВторая строка" % (i + 1))
            self.tracks.append(track)
        # Other users' tracks, found by searches.
        self.catalogue = [self.new_track(2000 + i, ARTISTS[i % len(ARTISTS)], WORDS[(i * 7) % len(WORDS)],
                                         150 + i) for i in range(60)]

    def new_id(self):
        self.next_id += 1
        return self.next_id

    def new_track(self, owner, artist, title, duration):
        aid = self.new_id()
        return {"aid": aid, "owner_id": owner, "artist": artist, "title": title, "duration": duration,
                "url": "/audio/%d.mp3" % aid, "genre": 18}

    def add_lyrics(self, text):
        lyrics_id = self.new_id()
        self.lyrics[lyrics_id] = text
        return lyrics_id


class VKError(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


def integer(params, name, default=None):
    value = params.get(name, [None])[0]
    if value is None:
        if default is None:
            raise VKError(100, "One of the parameters specified was missing or invalid: %s is undefined" % name)
        return default
    try:
        return int(value)
    except ValueError:
        raise VKError(100, "One of the parameters specified was missing or invalid: %s not integer" % name)


def text(params, name, default=None):
    value = params.get(name, [None])[0]
    if value is None:
        if default is None:
            raise VKError(100, "One of the parameters specified was missing or invalid: %s is undefined" % name)
        return default
    return value


class Api:
    def __init__(self, state, base):
        self.s = state
        self.base = base

    def with_urls(self, tracks):
        return [dict(t, url=self.base + t["url"]) for t in tracks]

    def track(self, aid):
        for t in self.s.tracks:
            if t["aid"] == aid:
                return t
        raise VKError(15, "Access denied: no such audio")

    def get(self, p):
        offset, count = integer(p, "offset", 0), integer(p, "count", len(self.s.tracks))
        return self.with_urls(self.s.tracks[offset:offset + count])

    def search(self, p):
        q = text(p, "q").lower()
        performer_only = integer(p, "performer_only", 0) == 1
        offset, count = integer(p, "offset", 0), integer(p, "count", 30)
        found = [t for t in self.s.catalogue + self.s.tracks
                 if q in (t["artist"].lower() if performer_only else (t["artist"] + " " + t["title"]).lower())]
        return [len(found)] + self.with_urls(found[offset:offset + count])

    def getAlbums(self, p):
        offset, count = integer(p, "offset", 0), integer(p, "count", 100)
        return [len(self.s.albums)] + self.s.albums[offset:offset + count]

    def add(self, p):
        aid, owner = integer(p, "audio_id"), integer(p, "owner_id")
        for t in self.s.catalogue + self.s.tracks:
            if t["aid"] == aid and t["owner_id"] == owner:
                copy = self.s.new_track(USER_ID, t["artist"], t["title"], t["duration"])
                self.s.tracks.insert(0, copy)
                return copy["aid"]
        raise VKError(15, "Access denied: no such audio")

    def addAlbum(self, p):
        album = {"owner_id": USER_ID, "album_id": self.s.new_id(), "title": text(p, "title")}
        self.s.albums.append(album)
        return {"album_id": album["album_id"]}

    def deleteAlbum(self, p):
        album_id = integer(p, "album_id")
        if not any(a["album_id"] == album_id for a in self.s.albums):
            raise VKError(15, "Access denied: no such album")
        self.s.albums = [a for a in self.s.albums if a["album_id"] != album_id]
        for t in self.s.tracks:
            if t.get("album") == album_id:
                t.pop("album")
        return 1

    def moveToAlbum(self, p):
        album_id = integer(p, "album_id", 0)
        if album_id and not any(a["album_id"] == album_id for a in self.s.albums):
            raise VKError(15, "Access denied: no such album")
        ids = text(p, "audio_ids").split(",")
        if not all(aid.isdigit() for aid in ids):
            raise VKError(100, "One of the parameters specified was missing or invalid: audio_ids")
        for aid in ids:
            t = self.track(int(aid))
            if album_id:
                t["album"] = album_id
            else:
                t.pop("album", None)
        return 1

    def reorder(self, p):
        t = self.track(integer(p, "audio_id"))
        after = integer(p, "after")
        self.s.tracks.remove(t)
        index = 0 if after == 0 else self.s.tracks.index(self.track(after)) + 1
        self.s.tracks.insert(index, t)
        return 1

    def edit(self, p):
        t = self.track(integer(p, "audio_id"))
        t["artist"], t["title"] = text(p, "artist"), text(p, "title")
        t["genre"] = integer(p, "genre_id", t.get("genre", 0))
        if "text" in p:
            t["lyrics_id"] = self.s.add_lyrics(p["text"][0])
        return t.get("lyrics_id", 0)

    def getLyrics(self, p):
        lyrics_id = integer(p, "lyrics_id")
        if lyrics_id not in self.s.lyrics:
            raise VKError(15, "Access denied: no such lyrics")
        return {"lyrics_id": lyrics_id, "text": self.s.lyrics[lyrics_id]}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = urlsplit(self.path)
        params = parse_qs(parts.query, keep_blank_values=True)
        s = self.state
        with s.lock:
            if not parts.path.startswith("/_"):
                s.log.append({"path": parts.path, "query": parts.query, "time": time.monotonic()})
        if parts.path == "/_log":
            with s.lock:
                return self.send_json(s.log)
        if parts.path == "/_state":
            with s.lock:
                return self.send_json({"tracks": s.tracks, "albums": s.albums})
        if parts.path == "/_control":
            return self.control(params)
        if parts.path == "/authorize":
            return self.authorize(params)
        if parts.path == "/blank.html":
            return self.send(200, "text/html; charset=utf-8", "<html><body></body></html>".encode())
        if parts.path.startswith("/audio/"):
            return self.audio(parts.path)
        if parts.path.startswith("/method/audio."):
            return self.api(parts.path[len("/method/audio."):], params)
        self.send(404, "text/plain", b"not found")

    def control(self, params):
        s = self.state
        with s.lock:
            if "revoke_after" in params:
                s.revoke_after = int(params["revoke_after"][0])
            if "too_many" in params:
                s.too_many = int(params["too_many"][0])
            if "grant" in params:
                s.tokens.add(params["grant"][0])
        self.send_json({"ok": 1})

    def authorize(self, params):
        token = secrets.token_hex(16)
        with self.state.lock:
            self.state.tokens.add(token)
        redirect = params.get("redirect_uri", [""])[0]
        self.send_response(302)
        self.send_header("Location", "%s#access_token=%s&expires_in=86400&user_id=%d" % (redirect, token, USER_ID))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def audio(self, path):
        name = path[len("/audio/"):]
        if not name.endswith(".mp3") or not name[:-4].isdigit():
            return self.send(404, "text/plain", b"not found")
        size = self.state.audio_bytes
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        chunk = (name.encode() * (CHUNK // len(name) + 1))[:CHUNK]
        sent = 0
        try:
            while sent < size:
                part = chunk[:min(CHUNK, size - sent)]
                self.wfile.write(part)
                self.wfile.flush()
                sent += len(part)
                time.sleep(self.state.chunk_delay)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def api(self, method, params):
        s = self.state
        with s.lock:
            try:
                token = params.get("access_token", [""])[0]
                if s.revoke_after is not None:
                    if s.revoke_after == 0:
                        s.tokens.clear()
                        s.revoke_after = None
                    else:
                        s.revoke_after -= 1
                if token not in s.tokens:
                    raise VKError(5, "User authorization failed: invalid access_token.")
                if s.too_many > 0:
                    s.too_many -= 1
                    raise VKError(6, "Too many requests per second")
                handler = getattr(Api(s, "http://127.0.0.1:%d" % self.server.server_address[1]), method, None)
                if handler is None:
                    raise VKError(3, "Unknown method passed")
                answer = {"response": handler(params)}
            except VKError as error:
                answer = self.error_answer(error, params)
        self.send_json(answer)

    def error_answer(self, error, params):
        if self.state.fixtures and error.code in (5, 100):
            with open(os.path.join(self.state.fixtures, "Errors", "%d.json" % error.code), encoding="utf-8") as f:
                return json.load(f)
        return {"error": {"error_code": error.code, "error_msg": error.message,
                          "request_params": [{"key": k, "value": v[0]} for k, v in params.items()]}}

    def send_json(self, value):
        self.send(200, "application/json; charset=utf-8", json.dumps(value, ensure_ascii=False).encode())

    def send(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tracks", type=int, default=12)
    parser.add_argument("--albums", type=int, default=3)
    parser.add_argument("--token", default="stand-in-token")
    parser.add_argument("--audio-bytes", type=int, default=256 * 1024)
    parser.add_argument("--chunk-delay", type=float, default=0.0)
    parser.add_argument("--fixtures", default="")
    Handler.state = State(parser.parse_args())
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
