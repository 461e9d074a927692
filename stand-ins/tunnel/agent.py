#!/usr/bin/python3
"""The Linux side of the real WireGuard tunnel under the tests: run by
scripts/real-tunnel inside the build tree's network namespace (the Wine
session's), in a mount namespace of its own where /run/wireguard is the build
tree's own folder (wireguard-go's control sockets are named after the
interface, and that folder is shared by the whole machine otherwise).

It makes the far side (a namespace of its own, held by a child process and
joined by a veth pair, a wireguard-go peer there, the address the stand-in
service's first base listens on) and takes requests on 127.0.0.1:PORT, one per
connection, each a line "WHAT LENGTH" and LENGTH bytes:

  UP + a completed configuration     raises `zelk` here with wireguard-go
                                     (wg-quick strip | wg setconf, Address,
                                     MTU, a route per AllowedIPs) and answers
                                     "OK ..." or "ERR text"; the interface
                                     lives until the sender closes the
                                     connection (the tunnel service stops or dies)
  PEERS + "KEY ALLOWED-IPS" lines  the far side accepts exactly these keys

    agent.py --dir DIR --port PORT
"""
import argparse
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

CLIENT = 'zelk'
FAR = 'zelk-far'
VETH = 'zelk-v'
NEAR_VETH, FAR_VETH = '198.51.100.2', '198.51.100.1'
GATEWAY = '10.66.0.1'
ADDRESS = '10.66.0.2'
SERVICE = '203.0.113.2'  # where the stand-in service's first base listens, beyond the tunnel
FAR_PORT = 51820


def log(text):
    print('%s %s' % (time.strftime('%H:%M:%S'), text), flush=True)


def run(*args, input=None, check=True):
    r = subprocess.run(args, input=input, capture_output=True, text=True)
    if check and r.returncode != 0:
        raise RuntimeError('%s: %s' % (' '.join(args), (r.stderr or r.stdout).strip()))
    return r


def wait_socket(path, proc, seconds=5.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        # The file appears at bind, a moment before it takes connections.
        try:
            with socket.socket(socket.AF_UNIX) as s:
                s.connect(path)
            return
        except OSError:
            pass
        if proc.poll() is not None:
            raise RuntimeError('wireguard-go ended: %s' % proc.stderr.read().decode(errors='replace').strip())
        time.sleep(0.01)
    raise RuntimeError('wireguard-go did not open %s' % path)


def wireguard_go(name, netns=None):
    env = dict(os.environ, WG_PROCESS_FOREGROUND='1')
    cmd = ['wireguard-go', name]
    if netns:
        cmd = ['nsenter', '--net=' + netns] + cmd
    # One left by a wireguard-go that was killed would pass for the new one's.
    path = '/run/wireguard/%s.sock' % name
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    p = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    wait_socket(path, p)
    return p


def stop(p):
    if p is not None and p.poll() is None:
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def parse(text):
    """Address, MTU, Table and every peer's AllowedIPs of a configuration."""
    out = {'address': [], 'mtu': None, 'table': None, 'allowed': []}
    section = None
    for line in text.splitlines():
        line = line.split('#', 1)[0].strip()
        if line.startswith('['):
            section = line.lower()
            continue
        if '=' not in line:
            continue
        k, v = (s.strip() for s in line.split('=', 1))
        k = k.lower()
        items = [s.strip() for s in v.split(',') if s.strip()]
        if section == '[interface]' and k == 'address':
            out['address'] += items
        elif section == '[interface]' and k == 'mtu':
            out['mtu'] = v
        elif section == '[interface]' and k == 'table':
            out['table'] = v
        elif section == '[peer]' and k == 'allowedips':
            out['allowed'] += items
    return out


def routes(allowed):
    """The routes AllowedIPs imply: a default route becomes its two halves,
    which win over the namespace's own default route and lose to the veth's
    subnet, so the tunnel's own packets still leave by the veth."""
    out = []
    for a in allowed:
        if a in ('0.0.0.0/0',):
            out += ['0.0.0.0/1', '128.0.0.0/1']
        elif a == '::/0':
            out += ['::/1', '8000::/1']
        else:
            out.append(a)
    return out


class Agent:
    def __init__(self, folder, port):
        self.dir, self.port = folder, port
        # The far namespace lives as long as this child (and so this agent).
        self.holder = subprocess.Popen(['unshare', '-n', sys.executable, '-c', 'import sys; sys.stdin.read()'],
                                       stdin=subprocess.PIPE)
        self.far = '/proc/%d/ns/net' % self.holder.pid
        for _ in range(100):
            if os.stat(self.far).st_ino != os.stat('/proc/self/ns/net').st_ino:
                break
            time.sleep(0.01)
        self.lock = threading.Lock()
        self.client = None  # (wireguard-go, owner number)
        self.owner = 0
        self.far_proc = None

    # ---- the far side ---------------------------------------------------

    def make(self):
        run('ip', 'link', 'add', VETH, 'type', 'veth', 'peer', 'name', VETH, 'netns', str(self.holder.pid))
        run('ip', 'addr', 'add', NEAR_VETH + '/24', 'dev', VETH)
        run('ip', 'link', 'set', VETH, 'up')
        run('ip', 'route', 'add', 'default', 'via', FAR_VETH)
        S = ('nsenter', '--net=' + self.far, 'ip')
        run(*S, 'link', 'set', 'lo', 'up')
        run(*S, 'addr', 'add', FAR_VETH + '/24', 'dev', VETH)
        run(*S, 'link', 'set', VETH, 'up')
        run(*S, 'addr', 'add', SERVICE + '/32', 'dev', 'lo')
        key = run('wg', 'genkey').stdout.strip()
        pub = run('wg', 'pubkey', input=key + '\n').stdout.strip()
        keyfile = os.path.join(self.dir, 'far.key')
        with open(os.open(keyfile, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 'w') as f:
            f.write(key + '\n')
        self.far_proc = wireguard_go(FAR, self.far)
        run('wg', 'set', FAR, 'listen-port', str(FAR_PORT), 'private-key', keyfile)
        run(*S, 'addr', 'add', GATEWAY + '/24', 'dev', FAR)
        run(*S, 'link', 'set', FAR, 'up')
        return pub

    def peers(self, lines):
        wanted = {}
        for line in lines:
            parts = line.split()
            if parts:
                wanted[parts[0]] = parts[1] if len(parts) > 1 else ''
        have = run('wg', 'show', FAR, 'peers').stdout.split()
        args = []
        for k in have:
            if k not in wanted:
                args += ['peer', k, 'remove']
        # Owners last: an address moves to the last peer that names it.
        for k, allowed in sorted(wanted.items(), key=lambda kv: bool(kv[1])):
            args += ['peer', k, 'allowed-ips', allowed]
        if args:
            run('wg', 'set', FAR, *args)
        return 'OK %d' % len(wanted)

    # ---- the client side ------------------------------------------------

    def down_client(self):
        if self.client is not None:
            stop(self.client[0])
            self.client = None
            run('ip', 'link', 'del', CLIENT, check=False)

    def up(self, text):
        start = time.monotonic()
        with self.lock:
            self.down_client()
            run('ip', 'link', 'del', CLIENT, check=False)
            path = os.path.join(self.dir, CLIENT + '.conf')
            with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 'w') as f:
                f.write(text)
            p = wireguard_go(CLIENT)
            self.owner += 1
            self.client = (p, self.owner)
            try:
                run('bash', '-c', 'set -o pipefail; wg-quick strip "$1" | wg setconf %s /dev/stdin' % CLIENT,
                    'strip', path)
                c = parse(text)
                for a in c['address']:
                    run('ip', 'addr', 'add', a, 'dev', CLIENT)
                if c['mtu']:
                    run('ip', 'link', 'set', CLIENT, 'mtu', c['mtu'])
                run('ip', 'link', 'set', CLIENT, 'up')
                if (c['table'] or '').lower() != 'off':
                    for r in routes(c['allowed']):
                        v6 = ':' in r
                        if v6 and not os.path.exists('/proc/sys/net/ipv6/conf/%s' % CLIENT):
                            continue
                        run('ip', '-6' if v6 else '-4', 'route', 'replace', r, 'dev', CLIENT)
            except RuntimeError:
                self.down_client()
                raise
            finally:
                os.unlink(path)
            ms = (time.monotonic() - start) * 1000
            log('zelk up in %.0f ms' % ms)
            return self.owner, 'OK up in %.0f ms' % ms

    def serve_one(self, conn):
        with conn:
            data = b''
            while True:
                b = conn.recv(65536)
                if not b:
                    break
                data += b
                head, newline, rest = data.partition(b'\n')
                f = head.split()
                if newline and len(f) == 2 and f[1].isdigit() and len(rest) >= int(f[1]):
                    break
            head, _, rest = data.decode('utf-8', 'replace').partition('\n')
            head = head.split(' ')[0]
            try:
                if head == 'UP':
                    owner, answer = self.up(rest)
                elif head == 'PEERS':
                    with self.lock:
                        answer = self.peers(rest.splitlines())
                    owner = None
                else:
                    raise RuntimeError('unknown request %r' % head)
            except RuntimeError as e:
                log('refused %s: %s' % (head, e))
                conn.sendall(('ERR %s\n' % str(e).replace('\n', ' ')).encode())
                return
            conn.sendall((answer + '\n').encode())
            if owner is None:
                return
            # The interface lives as long as the tunnel service holds the connection.
            try:
                while conn.recv(4096):
                    pass
            except OSError:
                pass
            with self.lock:
                if self.client is not None and self.client[1] == owner:
                    self.down_client()
                    log('zelk down')

    def serve(self, s):
        while True:
            conn, _ = s.accept()
            threading.Thread(target=self.serve_one, args=(conn,), daemon=True).start()

    def close(self):
        with self.lock:
            self.down_client()
        stop(self.far_proc)
        run('ip', 'link', 'del', VETH, check=False)
        self.holder.stdin.close()
        self.holder.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--dir', required=True)
    ap.add_argument('--port', type=int, required=True)
    args = ap.parse_args()
    wg = os.path.join(args.dir, 'wg')
    os.makedirs(wg, exist_ok=True)
    os.makedirs('/run/wireguard', exist_ok=True)
    run('mount', '--bind', wg, '/run/wireguard')
    agent = Agent(args.dir, args.port)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        pub = agent.make()
        state = {'far_netns': agent.far, 'far_public_key': pub, 'endpoint': '%s:%d' % (FAR_VETH, FAR_PORT),
                 'address': ADDRESS, 'gateway': GATEWAY, 'veth': NEAR_VETH, 'listen': SERVICE,
                 'agent_port': args.port, 'pid': os.getpid()}
        tmp = os.path.join(args.dir, 'state.json.tmp')
        with open(tmp, 'w') as f:
            json.dump(state, f)
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(('127.0.0.1', args.port))
        s.listen(16)
        threading.Thread(target=agent.serve, args=(s,), daemon=True).start()
        os.replace(tmp, os.path.join(args.dir, 'state.json'))
        log('ready: far side %s' % pub)
        while True:
            time.sleep(3600)
    finally:
        agent.close()
        for n in ('state.json', 'far.key'):
            try:
                os.unlink(os.path.join(args.dir, n))
            except OSError:
                pass
        log('stopped')


if __name__ == '__main__':
    main()
