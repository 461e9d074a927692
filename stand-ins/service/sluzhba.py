#!/usr/bin/python3
"""Stand-in of the ZELK service: its HTTPS JSON API on the eleven API bases,
on loopback, for the end-to-end tests and the demo.

    sluzhba.py [--keys DIR] [--control-port PORT] [--listen H:P,H:P,…]

--keys is the directory made by stand-ins/service/klyuchi (default
build/windows/stand-in). The bases, in the client's order:

    1  https://zelk.test/app/api        127.0.0.2:443   named.crt
    2  https://bill.zelk.test/app/api   127.0.0.3:443   named.crt
    3  https://admin.zelk.test/app/api  127.0.0.4:443   named.crt
    4  https://127.0.0.5:8443/app/api   127.0.0.5:8443  address.crt (the pinned key)
    5-11 https://127.0.0.{6..12}:8447/app/api           address.crt

--listen moves the eleven listeners to other addresses (a test of the stand-in
itself runs its own instance beside the shared one). TLS 1.2 and up. Release
files of the current offer are also served, outside /app/api, at the path of
their download address.

Where the client leaves the service's answers open, the stand-in answers so:
- a code signs in once; an unknown or used code: 400 with an "error" text;
  /v1/link names the account's first service as "usi";
- no Authorization header: 401 {"error"}; a token the service does not know
  (or one revoked with pairing_required): 401 with code pairing_required; a
  revoked device or one that called /v1/unlink: 401 with code device_revoked
  and "revoked": true (or the bare flag, how=revoked); /v1/log takes no token;
- one key registration per service of the account: the first key (no
  expected_generation) always takes the next generation; a repeated
  operation_id gets the first answer again (409 operation_id_reused when its
  key differs); /v1/config and /v1/switch before any key: 404 with code
  pair_config_missing; a service whose status is not ACTIVE: 403;
- /v1/switch without a target moves to the next of three entry servers; the
  key and generation stay, the Endpoint changes;
- tasks are handed out once; /v1/whoami names the seen address as the exit
  unless the setting "exit" says otherwise.

Control interface: plain HTTP on 127.0.0.1:PORT (default 8099), JSON bodies
and answers; errors are {"error": text} with status 400 or 404.

  GET  /health                  {"ok", "pid", "source", "keys"} (source: digest of this code)
  POST /reset                   forget everything; every base up
  POST /account                 {"services": N or [service overrides…], "name", "balance", "uid",
                                 "next_charge", "next_amount", "days", "link_usi"}
                                → {"account", "uid", "code", "services": [usi…]}
  GET  /account/ID              the account as the service holds it: services, keys (generation,
                                public_key, device_id per usi), entries, devices, tokens, tasks,
                                stat and zhurnal uploads
  POST /account/ID              change members: {"name", "balance", …, "services": {usi: {member:
                                value, "diag": /v1/diag answer, "server_id": entry server}}}
  POST /account/ID/code         → {"code"}: another one-time code of the same account
  POST /fault                   {"base": N, [N…] or "all", "mode": up | down | redirect | html502 |
                                 drop-after-request | slow | foreign-key | json | slow-handshake |
                                 body,
                                 "status" (json, body: 200; redirect: 302 unless given), "body" (json),
                                 body: "ctype" (application/octet-stream), "text" or "bytes" (that
                                 many bytes 0, 1 … 255, 0 …; default 0), "length" (the
                                 Content-Length announced: the true one unless given; null: none,
                                 the body ends with the connection; "chunked"; a wrong one closes
                                 the connection after the body),
                                 "location" (redirect), "delay" (slow,
                                 slow-handshake: seconds), "path" (only requests whose path below /app/api starts
                                 so), "method", "times" (then back to up)}
  GET  /faults                  the fault of every base
  GET  /requests?since=N        {"requests": [records with "n" > N], "next"}; a record holds "n",
                                "base", "peer", "method", "path" (as sent, with the query),
                                "headers", "body" (decoded JSON or null), "size", "text" (a short
                                body that is not JSON), "status" (null when none was sent), "fault"
  POST /requests/clear          forget the recorded requests
  GET  /connections?since=N     {"connections": [records with "n" > N], "next"}: every connection a
                                base accepted: "n", "base", "peer" (address:port), "tls" (the
                                handshake completed), "requests" (how many it carried; a request
                                record names its connection's "n" as "conn")
  POST /connections/close       end every open connection to the bases, forget their records
  GET|POST /drop                {"bases": [N…]}: those bases drop every packet silently (an
                                nftables table of the namespace; [] lets all through again)
  POST /revoke                  {"account", "device_id" (optional: every device), "how":
                                 device_revoked (default) | pairing_required | revoked}
                                → {"tokens": N}; later calls with those tokens answer 401
  POST /task                    {"account", "chto", "parametr"} → {"id"}
  GET|POST /settings            {"exit": expected exit of /v1/whoami ("*" = the seen address,
                                 "" = none), "latest_version", "nado_obnovitsya", "pay_url"
                                 (with {account} and {amount}), "slow_delay", "health_delay":
                                 {entry server: seconds /v1/health waits while the configuration
                                 issued last names that entry}}
  GET|POST /offer               the /v1/pc-version offer: {"version", "host", "files": {name:
                                 {"text" | "content_b64" | "path" | "bytes", overrides…}}}
                                 or {"raw": answer}; see vypusk.Offers.set
  GET  /logs                    the bodies of /v1/log with their account
  POST /release                 {"version", "tamper", "exe", "broken"}: the offer of a release whose two files
                                 are copies of exe (see vypusk.release), or {"off": true}: back to
                                 offering the own version without files
  GET|POST /wireguard           how the two WireGuard download paths answer: {"site" |
                                 "official": {"status", "text" | "content_b64", "drop"}};
                                 see paket.Pakety.set
  POST /real-tunnel             reads the real tunnel's switch (--real-tunnel DIR/state.json,
                                 written by scripts/real-tunnel) anew → its state or {"on": false}

With the real tunnel on, base 1 also listens beyond it (the far namespace's
address the agent names), configurations name the far side, whoami's exit is
the tunnel address, and every change of the registered keys reaches the far
side's peer list.
"""
import argparse
import ctypes
import glob
import hashlib
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import paket  # noqa: E402
import sostoyanie  # noqa: E402
import vypusk  # noqa: E402
from sostoyanie import Zapros, json_bytes  # noqa: E402

API = '/app/api'
DEFAULT_LISTEN = (['127.0.0.2:443', '127.0.0.3:443', '127.0.0.4:443', '127.0.0.5:8443']
                  + ['127.0.0.%d:8447' % i for i in range(6, 13)])
MODES = ('up', 'down', 'redirect', 'html502', 'drop-after-request', 'slow', 'foreign-key', 'json',
         'slow-handshake', 'body')
# Faults that act on each request; the others act on the listener.
REQUEST_MODES = ('redirect', 'html502', 'drop-after-request', 'slow', 'json', 'body')
MAX_BODY = 8 << 20
HTML502 = (b'<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n'
           b'<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n')


def source_digest():
    """Digest of this stand-in's code, so that the start script can tell a
    service started from older code."""
    h = hashlib.sha256()
    for p in sorted(glob.glob(os.path.join(HERE, '*.py'))):
        with open(p, 'rb') as f:
            h.update(f.read())
    return h.hexdigest()


class Record:
    """Every request that reached a base, in arrival order (bounded)."""

    LIMIT = 20000

    def __init__(self):
        self.lock = threading.Lock()
        self.items = []
        self.n = 0

    def add(self, item):
        with self.lock:
            self.n += 1
            item['n'] = self.n
            self.items.append(item)
            del self.items[:-self.LIMIT]
            return item

    def since(self, n):
        with self.lock:
            return [dict(i) for i in self.items if i['n'] > n], self.n

    def clear(self):
        with self.lock:
            self.items = []


def write_whole(handler, body):
    """Ends the head of handler's answer and sends it with body in one write
    (one TLS record): a head and body in two writes meet the client's delayed
    acknowledgement and wait for it."""
    handler._headers_buffer.append(b'\r\n')
    head = b''.join(handler._headers_buffer)
    handler._headers_buffer = []
    handler.wfile.write(head + body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, base, address=None):
        self.base = base
        super().__init__(address or (base.host, base.port), Handler)

    def finish_request(self, request, client_address):
        # The handshake runs here, in the connection's own thread, with the
        # certificate the base's fault asks for at this moment.
        request.settimeout(30)
        # Answers go out at once: with Nagle's rule a reply's second write
        # would wait for the client's delayed acknowledgement of the first.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        crec = self.service.connections.add({'base': self.base.n, 'peer': '%s:%d' % client_address[:2],
                                             'tls': False, 'requests': 0})
        self.base.track(request, True)
        try:
            delay = self.base.handshake_delay()
            if delay:
                time.sleep(delay)
            conn = self.base.context().wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        finally:
            self.base.track(request, False)
        crec['tls'] = True
        conn.zelk_conn = crec
        self.base.track(conn, True)
        try:
            Handler(conn, client_address, self)
        finally:
            self.base.track(conn, False)
            try:
                conn.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (OSError, ssl.SSLError)):
            super().handle_error(request, client_address)


class Base:
    def __init__(self, n, host, port, kind, service):
        self.n, self.host, self.port, self.kind, self.service = n, host, port, kind, service
        self.lock = threading.Lock()
        self.fault = {'mode': 'up'}
        self.server = None
        self.conns = set()

    def handshake_delay(self):
        with self.lock:
            f = self.fault
            return float(f.get('delay', 1)) if f['mode'] == 'slow-handshake' else 0

    def context(self):
        with self.lock:
            foreign = self.fault['mode'] == 'foreign-key'
        return self.service.contexts['foreign' if foreign else self.kind]

    def track(self, conn, add):
        with self.lock:
            (self.conns.add if add else self.conns.discard)(conn)

    def start(self):
        self.server = Server(self)
        self.server.service = self.service
        threading.Thread(target=self.server.serve_forever, kwargs={'poll_interval': 0.1}, daemon=True,
                         name='base-%d' % self.n).start()

    def stop(self):
        if self.server is not None:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def drop_connections(self):
        with self.lock:
            conns = list(self.conns)
        for c in conns:
            try:
                socket.socket.shutdown(c, socket.SHUT_RDWR)
            except OSError:
                pass

    def set_fault(self, fault):
        with self.lock:
            before, self.fault = self.fault['mode'], fault
        if fault['mode'] == 'down':
            self.stop()
        elif self.server is None:
            self.start()
        # Request faults apply on kept-alive connections as they are; a dead
        # base or a new certificate needs them gone.
        if 'foreign-key' in (before, fault['mode']) or fault['mode'] == 'down':
            self.drop_connections()

    def fault_for(self, method, path):
        """The request-level fault that applies to this request, counted."""
        with self.lock:
            f = self.fault
            if f['mode'] not in REQUEST_MODES:
                return None
            if 'path' in f and not path.startswith(f['path']):
                return None
            if 'method' in f and f['method'] != method:
                return None
            if 'times' in f:
                f['times'] -= 1
                if f['times'] <= 0:
                    self.fault = {'mode': 'up'}
            return dict(f)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'zelk-stand-in'
    timeout = 120  # an idle kept-alive connection ends after this

    def version_string(self):
        return self.server_version

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        try:
            self.serve()
        except (OSError, ssl.SSLError):
            self.close_connection = True

    do_POST = do_HEAD = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_GET

    def read_body(self, keep):
        """The request body (None when not kept) and its size; chunked
        bodies are decoded."""
        parts, size = [], 0

        def take(n):
            nonlocal size
            while n > 0:
                b = self.rfile.read(min(n, 65536))
                if not b:
                    raise ValueError('тело оборвалось')
                n -= len(b)
                size += len(b)
                if keep:
                    if size > MAX_BODY:
                        raise ValueError('тело слишком большое')
                    parts.append(b)

        if 'chunked' in self.headers.get('Transfer-Encoding', '').lower():
            while True:
                line = self.rfile.readline(1024)
                n = int(line.split(b';')[0].strip() or b'x', 16)
                if n == 0:
                    while self.rfile.readline(1024) not in (b'\r\n', b'\n', b''):
                        pass
                    break
                take(n)
                self.rfile.readline(8)
        else:
            take(int(self.headers.get('Content-Length') or 0))
        return (b''.join(parts) if keep else None), size

    def serve(self):
        base = self.server.base
        service = self.server.service
        target = urllib.parse.urlsplit(self.path)
        path = target.path
        api = path[len(API):] if path == API or path.startswith(API + '/') else None
        below = (api if api is not None else path) + ('?' + target.query if target.query else '')
        keep = api != '/v1/speed/up'
        try:
            body, size = self.read_body(keep)
        except ValueError as e:
            self.close_connection = True
            return self.send(sostoyanie.oshibka(400, str(e)))
        decoded, text = None, None
        if body:
            try:
                decoded = json.loads(body.decode('utf-8'))
            except ValueError:
                if len(body) <= 4096:
                    text = body.decode('utf-8', 'replace')
        headers = {}
        for k, v in self.headers.items():
            headers[k] = headers[k] + ', ' + v if k in headers else v
        crec = getattr(self.connection, 'zelk_conn', None)
        if crec is not None:
            crec['requests'] += 1
        rec = service.record.add({
            'time': time.strftime('%Y-%m-%dT%H:%M:%S'), 'base': base.n, 'peer': self.client_address[0],
            'conn': crec['n'] if crec else None,
            'method': self.command, 'path': self.path, 'headers': headers, 'body': decoded, 'size': size,
            'text': text, 'status': None, 'fault': None})

        fault = base.fault_for(self.command, below)
        if fault:
            rec['fault'] = fault['mode']
            mode = fault['mode']
            if mode == 'drop-after-request':
                # Whole request read, no answer: the client cannot tell whether it was carried out.
                self.close_connection = True
                socket.socket.shutdown(self.connection, socket.SHUT_RDWR)
                return
            if mode == 'redirect':
                location = fault.get('location', 'https://elsewhere.zelk.test' + self.path)
                ans = sostoyanie.Otvet(int(fault.get('status', 302)), b'<html><body>Moved</body></html>', 'text/html',
                                       headers=[('Location', location)])
                return self.send(ans, rec)
            if mode == 'html502':
                return self.send(sostoyanie.Otvet(502, HTML502, 'text/html'), rec)
            if mode == 'json':
                ans = sostoyanie.Otvet(int(fault.get('status', 500)),
                                       json_bytes(fault.get('body', {'error': 'сбой на стороне сервера'})))
                return self.send(ans, rec)
            if mode == 'body':
                return self.send_made_up(fault, rec)
            if mode == 'slow':
                time.sleep(float(fault.get('delay', service.model.settings['slow_delay'])))

        if api is not None:
            z = Zapros(base.n, self.command, api, urllib.parse.parse_qs(target.query),
                       {k.lower(): v for k, v in headers.items()}, decoded if keep else None,
                       self.client_address[0], size)
            ans = service.model.handle(z)
            if ans.delay:
                time.sleep(ans.delay)
        elif (msi := service.pakety.answer(path)) is not None:
            drop, status, data = msi
            if drop:
                rec['fault'] = 'drop'
                self.close_connection = True
                socket.socket.shutdown(self.connection, socket.SHUT_RDWR)
                return
            ans = sostoyanie.Otvet(status, data, 'application/octet-stream')
        else:
            ans = service.model.release_file(path) if self.command in ('GET', 'HEAD') else None
            if ans is None:
                ans = sostoyanie.oshibka(404, 'нет такого пути: %s' % path)
        self.send(ans, rec)

    def send(self, ans, rec=None):
        if rec is not None:
            rec['status'] = ans.status
        self.send_response(ans.status)
        self.send_header('Content-Type', ans.ctype)
        length = ans.length if ans.stream is not None else len(ans.body)
        if length is None:
            # No length: the body ends when the connection does.
            self.close_connection = True
        else:
            self.send_header('Content-Length', str(length))
        for k, v in ans.headers:
            self.send_header(k, v)
        if self.close_connection:
            self.send_header('Connection', 'close')
        if self.command == 'HEAD':
            write_whole(self, b'')
        elif ans.stream is not None:
            write_whole(self, b'')
            for chunk in ans.stream:
                self.wfile.write(chunk)
        else:
            write_whole(self, ans.body)


    def send_made_up(self, f, rec):
        """The answer of a 'body' fault: what a server in the way might send in
        place of the service's own."""
        data = f['text'].encode() if 'text' in f else (bytes(range(256)) * (int(f.get('bytes', 0)) // 256 + 1))[
            :int(f.get('bytes', 0))]
        length = f.get('length', len(data))
        rec['status'] = int(f.get('status', 200))
        self.send_response(rec['status'])
        self.send_header('Content-Type', f.get('ctype', 'application/octet-stream'))
        if length == 'chunked':
            self.send_header('Transfer-Encoding', 'chunked')
            data = (b'%x\r\n%s\r\n' % (len(data), data) if data else b'') + b'0\r\n\r\n'
        else:
            if length is not None:
                self.send_header('Content-Length', str(int(length)))
            if length != len(data):
                self.close_connection = True
                self.send_header('Connection', 'close')
        write_whole(self, data)


class Service:
    def __init__(self, keys, listen, real_tunnel=None):
        self.keys = os.path.realpath(keys)
        self.real_dir = real_tunnel or os.path.join(os.path.dirname(self.keys), 'real-tunnel')
        self.real = None
        self.far_server = None
        self.model = sostoyanie.Model(self.keys)
        self.record = Record()
        # Every connection a base accepted: its peer, whether its TLS
        # handshake completed, how many requests it carried.
        self.connections = Record()
        self.dropped = []
        self.pakety = paket.Pakety()
        self.contexts = {k: self._context(k) for k in ('named', 'address', 'foreign')}
        self.bases = []
        for i, hp in enumerate(listen):
            host, port = hp.rsplit(':', 1)
            self.bases.append(Base(i + 1, host, int(port), 'named' if i < 3 else 'address', self))

    def _context(self, name):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2  # Schannel under Wine stops at 1.2
        ctx.load_cert_chain(os.path.join(self.keys, name + '.crt'), os.path.join(self.keys, name + '.key'))
        return ctx

    def start(self):
        for b in self.bases:
            b.start()
        try:
            self.real_tunnel()
        except OSError as e:  # a switch left by a far side that is gone
            print('stand-in: real tunnel not followed: %s' % e, flush=True)

    def real_tunnel(self):
        """Reads the real tunnel's switch and follows it."""
        try:
            with open(os.path.join(self.real_dir, 'state.json')) as f:
                real = json.load(f)
        except (OSError, ValueError):
            real = None
        if real != self.real:
            if self.far_server is not None:
                self.far_server.shutdown()
                self.far_server.server_close()
                self.far_server = None
            if real:
                base = self.bases[0]
                server = in_netns(real['far_netns'],
                                  lambda: Server(base, (real['listen'], base.port)))
                server.service = self
                threading.Thread(target=server.serve_forever, kwargs={'poll_interval': 0.1}, daemon=True,
                                 name='base-1-far').start()
                self.far_server = server
            self.real = real
            hook = (lambda lines: tell_agent(real['agent_port'], lines)) if real else None
            self.model.set_real(real, hook)
        return self.real or {'on': False}

    def reset(self):
        self.model.reset()
        self.pakety.reset()
        self.record.clear()
        self.connections.clear()
        for b in self.bases:
            b.set_fault({'mode': 'up'})
        if self.dropped:
            self.drop([])

    def drop(self, nums):
        """Bases nums drop every packet to and from their listener silently,
        as a censor's filter does: a table of this namespace's nftables."""
        if not isinstance(nums, list) or any(not isinstance(n, int) or not 1 <= n <= len(self.bases)
                                             for n in nums):
            raise ValueError('bases: список номеров от 1 до %d' % len(self.bases))
        rules = ''.join('    ip daddr %s tcp dport %d drop\n    ip saddr %s tcp sport %d drop\n'
                        % (b.host, b.port, b.host, b.port) for b in (self.bases[n - 1] for n in sorted(set(nums))))
        script = ('table inet zelk_stand_in\ndelete table inet zelk_stand_in\n'
                  'table inet zelk_stand_in {\n  chain input {\n    type filter hook input priority -10; policy accept;\n'
                  + rules + '  }\n}\n')
        try:
            r = subprocess.run(['nft', '-f', '-'], input=script, capture_output=True, text=True, timeout=20)
        except OSError as e:
            raise OSError('nft не запустился (пакет nftables): %s' % e)
        if r.returncode != 0:
            raise OSError('nft: %s' % r.stderr.strip())
        self.dropped = sorted(set(nums))
        return {'dropped': self.dropped}

    def set_fault(self, what):
        mode = what.get('mode')
        if mode not in MODES:
            raise ValueError('mode: одно из %s' % ', '.join(MODES))
        which = what.get('base')
        if which == 'all':
            targets = self.bases
        else:
            nums = which if isinstance(which, list) else [which]
            if not nums or any(not isinstance(n, int) or not 1 <= n <= len(self.bases) for n in nums):
                raise ValueError('base: номер от 1 до %d, список номеров или "all"' % len(self.bases))
            targets = [self.bases[n - 1] for n in nums]
        fault = {k: v for k, v in what.items() if k != 'base'}
        if 'times' in fault and (not isinstance(fault['times'], int) or fault['times'] < 1):
            raise ValueError('times: целое больше нуля')
        for b in targets:
            b.set_fault(dict(fault))
        return self.faults()

    def faults(self):
        return {str(b.n): dict(b.fault, listen='%s:%d' % (b.host, b.port)) for b in self.bases}


CLONE_NEWNET = 0x40000000


def in_netns(path, make):
    """make() run with this thread in the network namespace at path: the
    sockets it opens stay there."""
    libc = ctypes.CDLL(None, use_errno=True)
    own = os.open('/proc/thread-self/ns/net', os.O_RDONLY)
    other = os.open(path, os.O_RDONLY)
    try:
        if libc.setns(other, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), 'setns %s' % path)
        try:
            return make()
        finally:
            if libc.setns(own, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), 'setns back')
    finally:
        os.close(own)
        os.close(other)


def tell_agent(port, lines):
    """The far side's peer list to the real tunnel's agent."""
    with socket.create_connection(('127.0.0.1', port), timeout=10) as c:
        body = ''.join(l + '\n' for l in lines).encode()
        c.sendall(b'PEERS %d\n' % len(body) + body)
        answer = c.makefile().readline()
    if not answer.startswith('OK'):
        raise OSError('agent: %s' % answer.strip())


def need(body, key):
    if key not in body:
        raise ValueError('нужен член %s' % key)
    return body[key]


class Control(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.dispatch()

    do_POST = do_DELETE = do_GET

    def answer(self, status, obj):
        data = json_bytes(obj)
        self.send_response(status)
        self.send_header('Content-Type', sostoyanie.JSON)
        self.send_header('Content-Length', str(len(data)))
        write_whole(self, data)

    def dispatch(self):
        s = self.server.service
        target = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(target.query)
        parts = [p for p in target.path.split('/') if p]
        n = int(self.headers.get('Content-Length') or 0)
        try:
            body = json.loads(self.rfile.read(n) or b'{}')
            if not isinstance(body, dict):
                raise ValueError('тело должно быть объектом JSON')
            m = self.command
            if parts == ['health']:
                return self.answer(200, {'ok': True, 'pid': os.getpid(), 'source': s.source, 'keys': s.keys})
            if parts == ['reset'] and m == 'POST':
                s.reset()
                return self.answer(200, {'ok': True})
            if parts == ['account'] and m == 'POST':
                return self.answer(200, s.model.create_account(body))
            if len(parts) >= 2 and parts[0] == 'account':
                aid = int(parts[1])
                if len(parts) == 2 and m == 'GET':
                    return self.answer(200, s.model.account_view(aid))
                if len(parts) == 2 and m == 'POST':
                    return self.answer(200, s.model.patch_account(aid, body))
                if parts[2:] == ['code'] and m == 'POST':
                    return self.answer(200, {'code': s.model.new_code(aid)})
            if parts == ['fault'] and m == 'POST':
                return self.answer(200, s.set_fault(body))
            if parts == ['faults']:
                return self.answer(200, s.faults())
            if parts == ['requests'] and m == 'GET':
                items, last = s.record.since(int(q.get('since', ['0'])[0]))
                return self.answer(200, {'requests': items, 'next': last})
            if (parts == ['requests', 'clear'] and m == 'POST') or (parts == ['requests'] and m == 'DELETE'):
                s.record.clear()
                return self.answer(200, {'ok': True})
            if parts == ['connections'] and m == 'GET':
                items, last = s.connections.since(int(q.get('since', ['0'])[0]))
                return self.answer(200, {'connections': items, 'next': last})
            if parts == ['connections', 'close'] and m == 'POST':
                # Kept-alive connections ended, records forgotten: the next
                # call has to connect afresh.
                for b in s.bases:
                    b.drop_connections()
                s.connections.clear()
                return self.answer(200, {'ok': True})
            if parts == ['drop']:
                return self.answer(200, s.drop(body.get('bases', [])) if m == 'POST' else {'dropped': s.dropped})
            if parts == ['revoke'] and m == 'POST':
                n = s.model.revoke(int(need(body, 'account')), body.get('device_id'),
                                   body.get('how', 'device_revoked'))
                return self.answer(200, {'tokens': n})
            if parts == ['task'] and m == 'POST':
                tid = s.model.add_task(int(need(body, 'account')), str(need(body, 'chto')),
                                       str(body.get('parametr', '')))
                return self.answer(200, {'id': tid})
            if parts == ['settings']:
                return self.answer(200, s.model.set_settings(body) if m == 'POST' else dict(s.model.settings))
            if parts == ['offer']:
                if m == 'POST':
                    with s.model.lock:
                        return self.answer(200, s.model.offers.set(body))
                return self.answer(200, s.model.offers.answer)
            if parts == ['release'] and m == 'POST':
                with s.model.lock:
                    if body.get('off'):
                        s.model.offers.reset()
                        return self.answer(200, s.model.offers.answer)
                    return self.answer(200, s.model.offers.set(
                        vypusk.release(str(need(body, 'version')), body.get('tamper', 'none'), str(need(body, 'exe')),
                                       body.get('broken'))))
            if parts == ['wireguard']:
                return self.answer(200, s.pakety.set(body) if m == 'POST' else s.pakety.how)
            if parts == ['real-tunnel'] and m == 'POST':
                return self.answer(200, s.real_tunnel())
            if parts == ['logs']:
                with s.model.lock:
                    return self.answer(200, {'logs': list(s.model.logs)})
            return self.answer(404, {'error': 'нет такого пути управления: %s %s' % (m, target.path)})
        except KeyError as e:
            return self.answer(404, {'error': 'не найдено: %s' % (e.args[0] if e.args else e)})
        except (ValueError, TypeError, OSError) as e:
            return self.answer(400, {'error': str(e)})


def main():
    ap = argparse.ArgumentParser(description='Stand-in of the ZELK service API.')
    ap.add_argument('--keys', default=os.path.join(HERE, '..', '..', 'build', 'windows', 'stand-in'))
    ap.add_argument('--control-port', type=int, default=8099)
    ap.add_argument('--real-tunnel', help='the real tunnel\'s folder (default: beside --keys)')
    ap.add_argument('--listen', default=','.join(DEFAULT_LISTEN),
                    help='eleven HOST:PORT pairs, in the order of the bases')
    args = ap.parse_args()
    listen = args.listen.split(',')
    if len(listen) != 11:
        ap.error('--listen needs eleven HOST:PORT pairs')
    service = Service(args.keys, listen, args.real_tunnel)
    service.source = source_digest()
    control = http.server.ThreadingHTTPServer(('127.0.0.1', args.control_port), Control)
    control.daemon_threads = True
    control.service = service
    service.start()
    print('stand-in: control on 127.0.0.1:%d, bases %s' % (control.server_address[1], args.listen), flush=True)
    control.serve_forever()


if __name__ == '__main__':
    main()
