"""The stand-in service itself, spoken to as the client speaks to it: TLS 1.2,
the named bases checked against the test CA, the address bases by the pinned
key digest. The fault and revocation cases run on an instance of their own
(on other loopback addresses), so that they cannot disturb the scenarios that
share the fixture's instance."""
import base64
import hashlib
import http.client
import json
import os
import random
import socket
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.request

SOURCE = os.environ.get('ZELK_SOURCE') or os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
BUILD = os.environ.get('ZELK_BUILD') or os.path.join(SOURCE, 'build', 'windows')
KEYS = os.path.join(BUILD, 'stand-in')
SLUZHBA = os.path.join(SOURCE, 'stand-ins', 'service', 'sluzhba.py')
NAMES = ['zelk.test', 'bill.zelk.test', 'admin.zelk.test']


def pin():
    """The pin of the dev build, as the key script prints it."""
    out = subprocess.run([os.path.join(SOURCE, 'stand-ins', 'service', 'klyuchi'), KEYS],
                         capture_output=True, text=True, check=True).stdout
    return out.strip()


def _tlv(der, i):
    """(tag, start of content, end) of the DER element at i."""
    tag, n = der[i], der[i + 1]
    i += 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(der[i:i + k], 'big')
        i += k
    return tag, i, i + n


def key_digest(cert_der):
    """base64 of SHA-256 of the certificate's SubjectPublicKeyInfo."""
    _, tbs, _ = _tlv(cert_der, 0)
    _, i, _ = _tlv(cert_der, tbs)
    tag, _, end = _tlv(cert_der, i)
    if tag == 0xA0:  # explicit version
        i = end
    for _ in range(5):  # serial, signature, issuer, validity, subject
        _, _, i = _tlv(cert_der, i)
    _, _, end = _tlv(cert_der, i)
    return base64.b64encode(hashlib.sha256(cert_der[i:end]).digest()).decode()


class PinMismatch(Exception):
    pass


def connect(host, port, base, pinned):
    """An HTTP connection over TLS 1.2 checked like the client checks it."""
    raw = socket.create_connection((host, port), timeout=10)
    if base <= 3:
        ctx = ssl.create_default_context(cafile=os.path.join(KEYS, 'ca.crt'))
        name = NAMES[base - 1]
    else:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        ctx.check_hostname = False
        ctx.verify_mode = ssl.CERT_NONE
        name = None
    ctx.maximum_version = ssl.TLSVersion.TLSv1_2
    s = ctx.wrap_socket(raw, server_hostname=name)
    if base > 3 and key_digest(s.getpeercert(True)) != pinned:
        s.close()
        raise PinMismatch()
    c = http.client.HTTPConnection(host, port, timeout=10)
    c.sock = s
    return c


class Otvet:
    def __init__(self, r):
        self.status, self.headers, self.raw = r.status, r.headers, r.read()

    @property
    def json(self):
        return json.loads(self.raw)


class Stoyka:
    """An instance of the stand-in on 127.<x>.<y>.2-12 with a control port of its own."""

    def __init__(self, pinned):
        self.pinned = pinned
        for _ in range(5):
            net = '127.%d.%d.' % (random.randrange(64, 250), random.randrange(0, 250))
            self.hosts = [(net + '2', 443), (net + '3', 443), (net + '4', 443), (net + '5', 8443)] + \
                [(net + str(i), 8447) for i in range(6, 13)]
            with socket.socket() as s:
                s.bind(('127.0.0.1', 0))
                self.port = s.getsockname()[1]
            self.log = tempfile.TemporaryFile()
            self.proc = subprocess.Popen(
                ['/usr/bin/python3', SLUZHBA, '--keys', KEYS, '--control-port', str(self.port),
                 '--listen', ','.join('%s:%d' % hp for hp in self.hosts)],
                stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
            for _ in range(100):
                if self.proc.poll() is not None:
                    break
                try:
                    self.ctl('GET', '/health')
                    return
                except OSError:
                    time.sleep(0.05)
            self.stop()
        raise RuntimeError('the stand-in did not start')

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()

    def ctl(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request('http://127.0.0.1:%d%s' % (self.port, path), data=data, method=method)
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read())

    def call(self, base, method, path, token=None, body=None, raw=None, extra=()):
        host, port = self.hosts[base - 1]
        c = connect(host, port, base, self.pinned)
        headers = dict(extra)
        if token:
            headers['Authorization'] = 'Bearer ' + token
        if body is not None:
            raw = json.dumps(body).encode()
            headers['Content-Type'] = 'application/json; charset=utf-8'
        try:
            c.request(method, '/app/api' + path, body=raw, headers=headers)
            return Otvet(c.getresponse())
        finally:
            c.close()

    def sign_in(self, services=1, base=4):
        acc = self.ctl('POST', '/account', {'services': services})
        r = self.call(base, 'POST', '/v1/link', body={'code': acc['code'], 'device': 'pc (Windows)',
                                                     'device_id': 'd' * 32})
        assert r.status == 200, r.raw
        return acc, r.json['token']


def wg_key():
    return base64.b64encode(os.urandom(32)).decode()


ACCEPTED = {'privatekey', 'publickey', 'address', 'dns', 'mtu', 'listenport', 'endpoint', 'allowedips',
            'persistentkeepalive', 'presharedkey', 'table'}


def config_problem(text):
    """What the client's configuration check would refuse in text, or None."""
    if '[Interface]' not in text or '[Peer]' not in text:
        return 'sections'
    if 'PrivateKey' not in text or 'Endpoint' not in text:
        return 'key or endpoint'
    for line in text.split('\n'):
        line = line.strip()
        if not line or line[0] in '#[':
            continue
        if '=' not in line:
            return 'line: ' + line
        if line.split('=', 1)[0].strip().lower() not in ACCEPTED:
            return 'key: ' + line
    return None


class Служба(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pin = pin()
        cls.s = Stoyka(cls.pin)

    @classmethod
    def tearDownClass(cls):
        cls.s.stop()

    def setUp(self):
        self.s.ctl('POST', '/reset')

    def test_вход_по_коду_и_счёт(self):
        acc = self.s.ctl('POST', '/account', {'services': 2})
        r = self.s.call(1, 'POST', '/v1/link', body={'code': acc['code'], 'device': 'pc (Windows)',
                                                    'device_id': 'a' * 32})
        self.assertEqual(r.status, 200, r.raw)
        self.assertEqual(r.json['usi'], acc['services'][0])
        token = r.json['token']
        again = self.s.call(2, 'POST', '/v1/link', body={'code': acc['code'], 'device': 'x', 'device_id': ''})
        self.assertEqual(again.status, 400)
        self.assertTrue(again.json['error'])

        me = self.s.call(4, 'GET', '/v1/me?client=pc', token=token)
        self.assertEqual(me.status, 200)
        self.assertEqual(me.json['uid'], acc['uid'])
        self.assertEqual([x['usi'] for x in me.json['services']], acc['services'])
        for svc in me.json['services']:
            self.assertEqual(svc['status'], 'ACTIVE')
            self.assertRegex(svc['expire'], r'^\d{4}-\d\d-\d\d$')
            self.assertTrue(svc['connectable'])
            for k in ('title', 'name', 'label', 'group', 'entry', 'kind', 'device', 'auto_bill'):
                self.assertIn(k, svc)
        days = self.s.call(5, 'GET', '/v1/usage-days', token=token).json['days']
        self.assertEqual(len(days), 14)
        self.assertEqual(days, sorted(days, key=lambda d: d['den']))

    def test_без_токена_и_с_чужим(self):
        случаи = [
            (None, 401, None),
            ('tok-nobody', 401, 'pairing_required'),
        ]
        for token, status, code in случаи:
            with self.subTest(token=token):
                r = self.s.call(4, 'GET', '/v1/me?client=pc', token=token)
                self.assertEqual(r.status, status)
                self.assertEqual(r.json.get('code'), code)
                self.assertTrue(r.json['error'])
        r = self.s.call(4, 'GET', '/v1/no-such-thing')
        self.assertEqual((r.status, bool(r.json['error'])), (404, True))

    def test_поколения_ключа(self):
        acc, token = self.s.sign_in()
        usi = acc['services'][0]
        k1, k2, k3 = wg_key(), wg_key(), wg_key()
        path = '/v1/device-key/%d' % usi

        missing = self.s.call(4, 'GET', '/v1/config/%d' % usi, token=token)
        self.assertEqual((missing.status, missing.json['code']), (404, 'pair_config_missing'))

        first = self.s.call(4, 'POST', path, token=token, body={'pubkey': k1, 'operation_id': 'op1'})
        self.assertEqual(first.status, 200, first.raw)
        b = first.json
        self.assertEqual((b['service_id'], b['generation'], b['client_public_key'], b['device_id']),
                         (usi, 1, k1, 'd' * 32))
        self.assertIn('PrivateKey = %CLIENT_PRIVATE_KEY%\n', b['config'])
        self.assertIsNone(config_problem(b['config']))

        replay = self.s.call(5, 'POST', path, token=token, body={'pubkey': k1, 'operation_id': 'op1'})
        self.assertEqual((replay.status, replay.json), (200, b))
        self.assertEqual(self.s.ctl('GET', '/account/%d' % acc['account'])['keys'][str(usi)]['generation'], 1)

        rotated = self.s.call(4, 'POST', path, token=token,
                              body={'pubkey': k2, 'operation_id': 'op2', 'expected_generation': 1})
        self.assertEqual((rotated.status, rotated.json['generation']), (200, 2))

        stale = self.s.call(4, 'POST', path, token=token,
                            body={'pubkey': k3, 'operation_id': 'op3', 'expected_generation': 1})
        self.assertEqual(stale.status, 409)
        self.assertEqual((stale.json['code'], stale.json['current_generation'], stale.json['current_public_key']),
                         ('key_generation_conflict', 2, k2))

        reused = self.s.call(4, 'POST', path, token=token, body={'pubkey': k3, 'operation_id': 'op2'})
        self.assertEqual(reused.status, 409)

        config = self.s.call(4, 'GET', '/v1/config/%d' % usi, token=token).json
        self.assertEqual((config['generation'], config['client_public_key']), (2, k2))

        moved = self.s.call(4, 'POST', '/v1/switch/%d' % usi, token=token, body={}).json
        self.assertNotEqual(moved['server_id'], config['server_id'])
        self.assertEqual((moved['generation'], moved['client_public_key']), (2, k2))
        endpoint = [x for x in moved['config'].split('\n') if x.startswith('Endpoint')]
        self.assertNotIn(endpoint[0], config['config'])
        self.assertIsNone(config_problem(moved['config']))

        for body in ({'pubkey': 'short', 'operation_id': 'op4'}, {'pubkey': k3},
                     {'pubkey': k3, 'operation_id': 'op5', 'expected_generation': 'two'}):
            with self.subTest(body=body):
                self.assertEqual(self.s.call(4, 'POST', path, token=token, body=body).status, 400)

    def test_отказы_базы(self):
        случаи = [
            ({'mode': 'down'}, lambda r: r is ConnectionRefusedError),
            ({'mode': 'foreign-key'}, lambda r: r is PinMismatch),
            ({'mode': 'redirect', 'location': 'https://other.example/x'},
             lambda r: r.status == 302 and r.headers['Location'] == 'https://other.example/x'),
            ({'mode': 'html502'},
             lambda r: r.status == 502 and r.headers['Content-Type'].startswith('text/html')
             and r.raw.lstrip().startswith(b'<html')),
            ({'mode': 'json', 'status': 403, 'body': {'error': 'нельзя', 'code': 'device_revoked'}},
             lambda r: r.status == 403 and r.json == {'error': 'нельзя', 'code': 'device_revoked'}),
            ({'mode': 'drop-after-request'}, lambda r: r is http.client.RemoteDisconnected),
            ({'mode': 'up'}, lambda r: r.status == 200 and r.json['base'] == 5),
        ]
        for fault, ожидание in случаи:
            with self.subTest(fault=fault['mode']):
                self.s.ctl('POST', '/fault', dict(fault, base=5))
                try:
                    r = self.s.call(5, 'GET', '/v1/health')
                except (ConnectionRefusedError, PinMismatch, http.client.RemoteDisconnected) as e:
                    r = type(e)
                self.assertTrue(ожидание(r), getattr(r, 'raw', r))
                # The neighbour is untouched.
                self.assertEqual(self.s.call(6, 'GET', '/v1/health').status, 200)

        # A named base with a foreign key fails the CA check as well.
        self.s.ctl('POST', '/fault', {'base': 2, 'mode': 'foreign-key'})
        with self.assertRaises(ssl.SSLError):
            self.s.call(2, 'GET', '/v1/health')

    def test_соединение_при_смене_сбоя(self):
        # A request fault reaches a kept-alive connection as it is; a base
        # going down takes its connections with it.
        host, port = self.s.hosts[5 - 1]
        c = connect(host, port, 5, self.pin)
        try:
            случаи = [
                ({'mode': 'json', 'status': 418, 'body': {'error': 'чайник'}}, 418),
                ({'mode': 'up'}, 200),
            ]
            for fault, status in случаи:
                self.s.ctl('POST', '/fault', dict(fault, base=5))
                c.request('GET', '/app/api/v1/health')
                r = c.getresponse()
                r.read()
                self.assertEqual(r.status, status)
            self.s.ctl('POST', '/fault', {'base': 5, 'mode': 'down'})
            with self.assertRaises((http.client.RemoteDisconnected, ConnectionError, ssl.SSLError)):
                c.request('GET', '/app/api/v1/health')
                c.getresponse()
        finally:
            c.close()

    def test_обрыв_после_запроса_записан(self):
        acc, token = self.s.sign_in()
        usi = acc['services'][0]
        self.s.ctl('POST', '/fault', {'base': 4, 'mode': 'drop-after-request', 'path': '/v1/device-key/',
                                      'times': 1})
        since = self.s.ctl('GET', '/requests')['next']
        key = wg_key()
        self.assertEqual(self.s.call(4, 'GET', '/v1/health').status, 200)  # another path: answered
        since += 1
        with self.assertRaises(http.client.RemoteDisconnected):
            self.s.call(4, 'POST', '/v1/device-key/%d' % usi, token=token,
                        body={'pubkey': key, 'operation_id': 'op'})
        (rec,) = self.s.ctl('GET', '/requests?since=%d' % since)['requests']
        self.assertEqual((rec['fault'], rec['status'], rec['body']['pubkey']), ('drop-after-request', None, key))
        # Nothing was carried out for it, and only the counted request was dropped.
        self.assertNotIn(str(usi), self.s.ctl('GET', '/account/%d' % acc['account'])['keys'])
        again = self.s.call(4, 'POST', '/v1/device-key/%d' % usi, token=token,
                            body={'pubkey': key, 'operation_id': 'op'})
        self.assertEqual((again.status, again.json['generation']), (200, 1))

    def test_медленная_база(self):
        self.s.ctl('POST', '/fault', {'base': 7, 'mode': 'slow', 'delay': 1})
        t = time.monotonic()
        r = self.s.call(7, 'GET', '/v1/health')
        self.assertGreaterEqual(time.monotonic() - t, 1)
        self.assertEqual(r.status, 200)
        self.assertEqual(self.s.ctl('GET', '/settings')['slow_delay'], 35)

    def test_запись_запросов(self):
        acc, token = self.s.sign_in()
        since = self.s.ctl('GET', '/requests')['next']
        body = {'level': 'info', 'event': 'tray_start', 'detail': 'значок запущен', 'version': '7.4-windows'}
        self.s.call(3, 'POST', '/v1/log', token=token, body=body)
        self.s.call(9, 'GET', '/v1/komandy?platform=pc&version=7.4', token='tok-nobody')
        self.s.call(11, 'GET', '/v1/whoami')
        recs = self.s.ctl('GET', '/requests?since=%d' % since)['requests']
        self.assertEqual([(r['base'], r['method'], r['path'], r['status']) for r in recs],
                         [(3, 'POST', '/app/api/v1/log', 200),
                          (9, 'GET', '/app/api/v1/komandy?platform=pc&version=7.4', 401),
                          (11, 'GET', '/app/api/v1/whoami', 200)])
        self.assertEqual([r['headers'].get('Authorization') for r in recs],
                         ['Bearer ' + token, 'Bearer tok-nobody', None])
        self.assertEqual([r['body'] for r in recs], [body, None, None])
        self.assertEqual(self.s.ctl('GET', '/logs')['logs'][-1], {'account': acc['account'], 'body': body})

        stat = {'up': True, 'usi': acc['services'][0], 'final': False, 'platform': 'windows'}
        zhurnal = {'device_id': 'd' * 32, 'platform': 'windows', 'version': '7.4', 'povod': 'po-prosbe',
                   'tekst': 'строка'}
        self.assertEqual(self.s.call(4, 'POST', '/v1/stat', token=token, body=stat).status, 200)
        self.assertEqual(self.s.call(4, 'POST', '/v1/zhurnal', token=token, body=zhurnal).status, 200)
        self.assertEqual(self.s.call(4, 'POST', '/v1/zhurnal', token=token, body={'povod': 'x'}).status, 400)
        view = self.s.ctl('GET', '/account/%d' % acc['account'])
        self.assertEqual((view['stat'], view['zhurnaly']), ([stat], [zhurnal]))

    def test_отзыв(self):
        случаи = [
            ('device_revoked', {'code': 'device_revoked', 'revoked': True}),
            ('pairing_required', {'code': 'pairing_required'}),
            ('revoked', {'revoked': True}),
        ]
        for how, ожидается in случаи:
            with self.subTest(how=how):
                acc, token = self.s.sign_in()
                self.s.ctl('POST', '/revoke', {'account': acc['account'], 'how': how})
                r = self.s.call(4, 'GET', '/v1/komandy?platform=pc&version=7.4', token=token)
                self.assertEqual(r.status, 401)
                self.assertEqual({k: v for k, v in r.json.items() if k != 'error'}, ожидается)
                # A new code signs the same computer in again.
                code = self.s.ctl('POST', '/account/%d/code' % acc['account'])['code']
                r = self.s.call(4, 'POST', '/v1/link', body={'code': code, 'device': 'pc', 'device_id': 'd' * 32})
                self.assertEqual(self.s.call(4, 'GET', '/v1/me?client=pc', token=r.json['token']).status, 200)

    def test_отвязка(self):
        acc, token = self.s.sign_in()
        self.assertEqual(self.s.call(4, 'POST', '/v1/unlink', token=token, body={}).status, 200)
        r = self.s.call(4, 'GET', '/v1/me?client=pc', token=token)
        self.assertEqual((r.status, r.json['code'], r.json['revoked']), (401, 'device_revoked', True))

    def test_поручения(self):
        acc, token = self.s.sign_in()
        a = self.s.ctl('POST', '/task', {'account': acc['account'], 'chto': 'podklyuchit', 'parametr': '12'})['id']
        b = self.s.ctl('POST', '/task', {'account': acc['account'], 'chto': 'zhurnal'})['id']
        path = '/v1/komandy?platform=pc&version=7.4'
        first = self.s.call(4, 'GET', path, token=token).json
        self.assertEqual(first['komandy'], [{'id': a, 'chto': 'podklyuchit', 'parametr': '12'},
                                            {'id': b, 'chto': 'zhurnal', 'parametr': ''}])
        self.assertEqual(self.s.call(4, 'GET', path, token=token).json['komandy'], [])
        r = self.s.call(4, 'POST', '/v1/komanda-itog', token=token, body={'id': a, 'itog': 'подключено, услуга №12'})
        self.assertEqual(r.status, 200)
        tasks = self.s.ctl('GET', '/account/%d' % acc['account'])['tasks']
        self.assertEqual([t['itog'] for t in tasks], ['подключено, услуга №12', None])

    def test_whoami_и_оплата(self):
        acc, token = self.s.sign_in()
        случаи = [('*', '127.0.0.1'), ('', ''), ('203.0.113.7', '203.0.113.7')]
        for exit_, ожидается in случаи:
            with self.subTest(exit=exit_):
                self.s.ctl('POST', '/settings', {'exit': exit_})
                r = self.s.call(4, 'GET', '/v1/whoami').json
                self.assertEqual((r['ip'], r['exit']), ('127.0.0.1', ожидается))
        url = self.s.call(4, 'GET', '/v1/pay?amount=100', token=token).json['url']
        self.assertTrue(url.startswith('https://') and 'summa=100' in url, url)
        self.assertEqual(self.s.call(4, 'GET', '/v1/pay?amount=x', token=token).status, 400)

    def test_замер_скорости(self):
        acc, token = self.s.sign_in()
        down = self.s.call(4, 'GET', '/v1/speed/down?mb=3', token=token)
        self.assertEqual((down.status, len(down.raw)), (200, 3 * 1048576))
        up = self.s.call(4, 'POST', '/v1/speed/up', token=token, raw=bytes(2_500_000),
                         extra={'Content-Type': 'application/octet-stream'})
        self.assertEqual((up.status, up.json['bytes']), (200, 2_500_000))
        self.assertEqual(self.s.call(4, 'GET', '/v1/speed/down?mb=3').status, 401)

    def test_отклик_по_входу(self):
        # /v1/health waits as long as the entry of the configuration issued last says.
        acc, token = self.s.sign_in()
        usi = acc['services'][0]
        r = self.s.call(4, 'POST', '/v1/device-key/%d' % usi, token=token,
                        body={'pubkey': wg_key(), 'operation_id': 'op'})
        первый = r.json['server_id']
        self.s.ctl('POST', '/settings', {'health_delay': {str(первый): 0.6}})

        def отклик():
            t = time.monotonic()
            self.assertEqual(self.s.call(4, 'GET', '/v1/health').status, 200)
            return time.monotonic() - t

        self.assertGreaterEqual(отклик(), 0.6)
        второй = self.s.call(4, 'POST', '/v1/switch/%d' % usi, token=token, body={}).json['server_id']
        self.assertNotEqual(второй, первый)
        self.assertLess(отклик(), 0.5)
        назад = self.s.call(4, 'POST', '/v1/switch/%d' % usi, token=token, body={'target': первый})
        self.assertEqual(назад.json['server_id'], первый)
        self.assertGreaterEqual(отклик(), 0.6)
        self.s.ctl('POST', '/reset')
        self.assertEqual(self.s.ctl('GET', '/settings')['health_delay'], {})

    def test_предложение_обновления(self):
        exe = os.urandom(5000)
        self.s.ctl('POST', '/offer', {'version': '7.5', 'files': {
            'zelk.exe': {'content_b64': base64.b64encode(exe).decode()},
            'zelk-tray.exe': {'text': 'tray', 'sig2_version': '7.6'},
        }})
        offer = self.s.call(1, 'GET', '/v1/pc-version').json
        self.assertEqual(offer['version'], '7.5')
        f = offer['files']['zelk.exe']
        digest = hashlib.sha256(exe).hexdigest()
        self.assertEqual((f['sha256'], f['size']), (digest, 5000))
        self.assertTrue(verify(bytes.fromhex(digest), f['sig']))
        self.assertTrue(verify(b'zelk-vypusk/1\nwindows\n7.5\nzelk.exe\n' + digest.encode(), f['sig2']))
        t = offer['files']['zelk-tray.exe']
        tdigest = hashlib.sha256(b'tray').hexdigest()
        self.assertFalse(verify(b'zelk-vypusk/1\nwindows\n7.5\nzelk-tray.exe\n' + tdigest.encode(), t['sig2']))
        # The file is served at its address, on the named host and on every address base.
        self.assertTrue(f['url'].startswith('https://zelk.test/'))
        path = f['url'][len('https://zelk.test'):]
        for base in (1, 4, 11):
            host, port = self.s.hosts[base - 1]
            c = connect(host, port, base, self.pin)
            c.request('GET', path)
            r = c.getresponse()
            self.assertEqual((r.status, r.read()), (200, exe))
            c.close()


def verify(message, sig_b64):
    with tempfile.TemporaryDirectory() as d:
        m, s = os.path.join(d, 'm'), os.path.join(d, 's')
        with open(m, 'wb') as f:
            f.write(message)
        with open(s, 'wb') as f:
            f.write(base64.b64decode(sig_b64))
        r = subprocess.run(['openssl', 'pkeyutl', '-verify', '-pubin', '-inkey', os.path.join(KEYS, 'release.pub'),
                            '-rawin', '-in', m, '-sigfile', s], capture_output=True)
        return r.returncode == 0


class ОбщийЭкземпляр(unittest.TestCase):
    """The fixture's instance runs this very code with this build tree's keys.
    (Its bases are not called here: scenarios running beside this test may
    have switched their faults.)"""

    def test_запущен_из_этого_кода(self):
        port = int(os.environ.get('ZELK_STAND_IN_PORT', '8099'))
        with urllib.request.urlopen('http://127.0.0.1:%d/health' % port, timeout=10) as r:
            health = json.loads(r.read())
        h = hashlib.sha256()
        for name in sorted(os.listdir(os.path.dirname(SLUZHBA))):
            if name.endswith('.py'):
                with open(os.path.join(os.path.dirname(SLUZHBA), name), 'rb') as f:
                    h.update(f.read())
        self.assertEqual((health['source'], health['keys']), (h.hexdigest(), os.path.realpath(KEYS)))


if __name__ == '__main__':
    unittest.main()
