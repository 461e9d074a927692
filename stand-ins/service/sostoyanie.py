"""The stand-in service's model: accounts, one-time codes, tokens, services,
device keys with their generations, configurations, entry servers, tasks and
the settings the tests switch. Every API operation is a method taking the
request (Zapros) and returning an Otvet; the HTTP side lives in sluzhba.py.
Everything is kept in memory behind one lock."""
import base64
import binascii
import collections
import copy
import datetime
import hashlib
import json
import re
import secrets
import threading

import vypusk

JSON = 'application/json; charset=utf-8'
CONFIG_PLACEHOLDER = '%CLIENT_PRIVATE_KEY%'


class Otvet:
    """An answer: status, content type, body bytes (or a stream of chunks
    with its total length) and extra headers."""

    def __init__(self, status, body=b'', ctype=JSON, headers=(), stream=None, length=0, delay=0.0):
        self.status, self.body, self.ctype = status, body, ctype
        self.headers, self.stream, self.length = list(headers), stream, length
        self.delay = delay  # seconds to wait before answering (outside the model's lock)


def json_bytes(obj):
    return json.dumps(obj, ensure_ascii=False).encode()


def otvet(status, obj):
    return Otvet(status, json_bytes(obj))


def oshibka(status, text, **extra):
    return otvet(status, dict(error=text, **extra))


class Zapros:
    """What an operation needs of a request."""

    def __init__(self, base, method, path, query, headers, body, peer, size=0):
        self.base, self.method, self.path, self.query = base, method, path, query
        self.headers, self.body, self.peer, self.size = headers, body, peer, size
        self.account = self.device_id = self.token = None


# Entry servers: number → (name, endpoint, server public key).
def _server(n, name):
    pub = base64.b64encode(hashlib.sha256(b'zelk-vhod-%d' % n).digest()).decode()
    return {'id': n, 'name': name, 'endpoint': '127.0.1.%d:51820' % (n - 100), 'public_key': pub}


SERVERS = [_server(101, 'Амстердам-1'), _server(102, 'Хельсинки-1'), _server(103, 'Франкфурт-1')]
SERVER_BY_ID = {s['id']: s for s in SERVERS}

DEFAULT_SETTINGS = {
    'exit': '*',  # the expected exit whoami names; "*" echoes the seen address
    'latest_version': None,  # sent in /v1/komandy when set
    'nado_obnovitsya': None,
    'pay_url': 'https://pay.zelk.test/oplata?schet={account}&summa={amount}',
    'slow_delay': 35.0,
    # Seconds /v1/health waits, by the entry server of the configuration
    # issued last ({"102": 0.3}): the entry the tunnel would go through.
    'health_delay': {},
}

REVOCATIONS = {
    'pairing_required': (401, {'error': 'вход больше не действует', 'code': 'pairing_required'}),
    'device_revoked': (401, {'error': 'устройство отвязано', 'code': 'device_revoked', 'revoked': True}),
    # the bare flag without a code: the client treats it as device_revoked
    'revoked': (401, {'error': 'устройство отвязано', 'revoked': True}),
}

ROUTES = [
    # method, path pattern, operation, token: True required, False none, None optional
    ('POST', r'/v1/link', 'link', False),
    ('GET', r'/v1/me', 'me', True),
    ('GET', r'/v1/usage-days', 'usage_days', True),
    ('POST', r'/v1/autobill/(\d+)', 'autobill', True),
    ('GET', r'/v1/diag/(\d+)', 'diag', True),
    ('GET', r'/v1/config/(\d+)', 'config', True),
    ('POST', r'/v1/switch/(\d+)', 'switch', True),
    ('POST', r'/v1/device-key/(\d+)', 'device_key', True),
    ('GET', r'/v1/whoami', 'whoami', False),
    ('GET', r'/v1/komandy', 'komandy', True),
    ('POST', r'/v1/komanda-itog', 'komanda_itog', True),
    ('GET', r'/v1/pay', 'pay', True),
    ('POST', r'/v1/unlink', 'unlink', True),
    ('POST', r'/v1/log', 'log', None),
    ('POST', r'/v1/stat', 'stat', True),
    ('POST', r'/v1/zhurnal', 'zhurnal', True),
    ('GET', r'/v1/health', 'health', False),
    ('GET', r'/v1/speed/down', 'speed_down', True),
    ('POST', r'/v1/speed/up', 'speed_up', True),
    ('GET', r'/v1/pc-version', 'pc_version', False),
]
# Operations whose body is not a JSON object.
RAW_BODY = {'speed_up'}
# Operations that take a body: it must be a JSON object.
JSON_BODY = {'link', 'autobill', 'switch', 'device_key', 'komanda_itog', 'unlink', 'log', 'stat',
             'zhurnal'}


def _today():
    return datetime.date.today()


def _wg_key(text):
    try:
        return isinstance(text, str) and len(base64.b64decode(text, validate=True)) == 32
    except (binascii.Error, ValueError):
        return False


def _whole(v):
    """A JSON number holding a whole value (not a boolean), else None."""
    if isinstance(v, bool):
        return None
    if isinstance(v, int):
        return v
    if isinstance(v, float) and v.is_integer():
        return int(v)
    return None


class Model:
    def __init__(self, keys_dir):
        self.lock = threading.RLock()
        self.offers = vypusk.Offers(keys_dir)
        # The real tunnel (scripts/real-tunnel): its far side as the agent
        # describes it, and how the far side learns the registered keys.
        self.real = None
        self.peers_hook = None
        self.owner_key = ''
        self.reset()

    def reset(self):
        with self.lock:
            self.accounts = {}
            self.codes = {}  # one-time code → account id
            self.tokens = {}  # token → {"account", "device_id", "state"}
            self.next_account = 1
            self.next_usi = 12
            self.next_task = 1
            self.logs = collections.deque(maxlen=5000)  # /v1/log bodies with their account
            self.settings = dict(DEFAULT_SETTINGS)
            if self.real:
                self.settings['exit'] = self.real['address']
            self.offers.reset()
            self.owner_key = ''
            self.last_entry = None  # the entry server of the configuration issued last
            self._sync_peers()

    # ---- control side -------------------------------------------------

    def set_real(self, real, hook):
        """Real tunnel on (the agent's state) or off (None): configurations
        name its far side, whoami's exit is the tunnel address, and the far
        side accepts exactly the registered keys."""
        with self.lock:
            self.real, self.peers_hook = real, hook
            self.settings['exit'] = real['address'] if real else DEFAULT_SETTINGS['exit']
            self._sync_peers()

    def _sync_peers(self):
        """Tells the far side every registered key; the key of the last issued
        configuration owns the tunnel address."""
        if not self.real or not self.peers_hook:
            return
        keys = {reg['public_key'] for acc in self.accounts.values() for reg in acc['keys'].values()
                if reg.get('public_key')}
        lines = ['%s %s' % (k, self.real['address'] + '/32' if k == self.owner_key else '') for k in sorted(keys)]
        self.peers_hook(lines)

    def new_code(self, account_id):
        with self.lock:
            if account_id not in self.accounts:
                raise KeyError('нет счёта %s' % account_id)
            while True:
                code = ''.join(secrets.choice('ABCDEFGHJKLMNPQRSTUVWXYZ23456789') for _ in range(8))
                if code not in self.codes:
                    break
            self.codes[code] = account_id
            return code

    def _new_service(self, i, over):
        today = _today()
        usi = self.next_usi
        self.next_usi += 1
        server = SERVERS[(usi - 12) % len(SERVERS)]
        svc = {
            'usi': usi,
            'title': 'ZELK VPN для компьютера',
            'name': 'vpn-%d' % usi,
            'label': 'Компьютер %d' % (i + 1),
            'status': 'ACTIVE',
            'expire': (today + datetime.timedelta(days=30)).isoformat(),
            'group': 'vpn',
            'connectable': True,
            'entry': server['name'],
            'kind': 'desktop',
            'device': '',
            'auto_bill': True,
        }
        svc.update(over)
        svc['usi'] = usi
        return svc, {'server_id': server['id'], 'diag': None}

    def create_account(self, what):
        """what: {"services": N or [overrides…], "name", "balance", "uid",
        "next_charge", "next_amount", "link_usi"}. Returns the account's id,
        number, one-time code and service numbers."""
        with self.lock:
            aid = self.next_account
            self.next_account += 1
            wanted = what.get('services', 1)
            overrides = [{}] * int(wanted) if isinstance(wanted, int) else list(wanted)
            services, extra = [], {}
            for i, over in enumerate(overrides):
                svc, x = self._new_service(i, over)
                services.append(svc)
                extra[svc['usi']] = x
            today = _today()
            acc = {
                'id': aid,
                'uid': int(what.get('uid', 100000 + aid)),
                'name': what.get('name', 'Анна Тестова'),
                'balance': what.get('balance', 350.0),
                'next_charge': what.get('next_charge', (today + datetime.timedelta(days=30)).isoformat()),
                'next_amount': what.get('next_amount', 199.0),
                'services': services,
                'extra': extra,  # per service: entry server, diag override
                'keys': {},  # usi → registration
                'devices': {},  # device_id → label
                'days': what.get('days') or self._days(aid),
                'tasks': [],
                'stat': collections.deque(maxlen=1000),
                'zhurnaly': collections.deque(maxlen=200),
            }
            acc['link_usi'] = what.get('link_usi', services[0]['usi'] if services else 0)
            self.accounts[aid] = acc
            code = self.new_code(aid)
            return {'account': aid, 'uid': acc['uid'], 'code': code,
                    'services': [s['usi'] for s in services]}

    @staticmethod
    def _days(seed):
        start = _today() - datetime.timedelta(days=13)
        out = []
        for i in range(14):
            h = hashlib.sha256(b'%d-%d' % (seed, i)).digest()
            n = 0 if h[0] < 40 else int.from_bytes(h[1:5], 'big') % 3_000_000_000
            out.append({'den': (start + datetime.timedelta(days=i)).isoformat(), 'bytes': n})
        return out

    def patch_account(self, aid, what):
        """Changes an account: its top-level members and, under "services",
        members of services by number (a member "diag" sets the /v1/diag
        answer of that service; "server_id" its entry server)."""
        with self.lock:
            acc = self.accounts[aid]
            for k in ('name', 'balance', 'uid', 'next_charge', 'next_amount', 'days', 'link_usi'):
                if k in what:
                    acc[k] = what[k]
            for usi, over in what.get('services', {}).items():
                usi = int(usi)
                svc = self._service(acc, usi)
                if svc is None:
                    raise KeyError('нет услуги %d' % usi)
                over = dict(over)
                if 'diag' in over:
                    acc['extra'][usi]['diag'] = over.pop('diag')
                if 'server_id' in over:
                    sid = over.pop('server_id')
                    acc['extra'][usi]['server_id'] = sid
                    svc['entry'] = SERVER_BY_ID[sid]['name']
                svc.update(over)
                svc['usi'] = usi
            return self.account_view(aid)

    def account_view(self, aid):
        with self.lock:
            acc = self.accounts[aid]
            view = {k: v for k, v in acc.items() if k not in ('stat', 'zhurnaly', 'keys', 'extra')}
            view['keys'] = {str(usi): {k: v for k, v in reg.items() if k != 'ops'}
                            for usi, reg in acc['keys'].items()}
            view['entries'] = {str(usi): x['server_id'] for usi, x in acc['extra'].items()}
            view['stat'] = list(acc['stat'])
            view['zhurnaly'] = list(acc['zhurnaly'])
            view['tokens'] = [dict(token=t, **v) for t, v in self.tokens.items() if v['account'] == aid]
            view['codes'] = [c for c, a in self.codes.items() if a == aid]
            return copy.deepcopy(view)

    def revoke(self, aid, device_id=None, how='device_revoked'):
        """Marks the sign-ins of an account (of one device when given) as
        revoked; returns how many tokens it touched."""
        if how not in REVOCATIONS:
            raise ValueError('how: одно из %s' % ', '.join(REVOCATIONS))
        with self.lock:
            if aid not in self.accounts:
                raise KeyError('нет счёта %s' % aid)
            n = 0
            for t in self.tokens.values():
                if t['account'] == aid and (device_id is None or t['device_id'] == device_id):
                    t['state'] = how
                    n += 1
            return n

    def add_task(self, aid, chto, parametr=''):
        with self.lock:
            acc = self.accounts[aid]
            tid = self.next_task
            self.next_task += 1
            acc['tasks'].append({'id': tid, 'chto': chto, 'parametr': parametr, 'delivered': False,
                                 'itog': None})
            return tid

    def set_settings(self, what):
        with self.lock:
            for k, v in what.items():
                if k not in DEFAULT_SETTINGS:
                    raise KeyError('нет такой настройки: %s' % k)
                self.settings[k] = v
            return dict(self.settings)

    # ---- API side -----------------------------------------------------

    def handle(self, z):
        """Routes one API request (path below the base, without its query)."""
        allowed = []
        for method, pattern, op, token in ROUTES:
            m = re.fullmatch(pattern, z.path)
            if not m:
                continue
            if z.method != method and not (method == 'GET' and z.method == 'HEAD'):
                allowed.append(method)
                continue
            if token is not False:
                refusal = self._authorize(z, required=token)
                if refusal:
                    return refusal
            if op in JSON_BODY and not isinstance(z.body, dict):
                return oshibka(400, 'тело запроса должно быть объектом JSON')
            with self.lock:
                ans = getattr(self, 'op_' + op)(z, *[int(g) for g in m.groups()])
                if self.real and op in ('config', 'switch', 'device_key') and ans.status == 200:
                    self.owner_key = json.loads(ans.body)['client_public_key']
                    self._sync_peers()
                return ans
        if allowed:
            return Otvet(405, json_bytes({'error': 'метод не подходит'}), headers=[('Allow', ', '.join(allowed))])
        return oshibka(404, 'нет такого пути: %s' % z.path)

    def _authorize(self, z, required):
        auth = z.headers.get('authorization')
        if auth is None:
            return oshibka(401, 'нужен вход') if required else None
        m = re.fullmatch(r'[Bb]earer +(\S+)', auth.strip())
        with self.lock:
            t = self.tokens.get(m.group(1)) if m else None
            if t is None:
                return otvet(*REVOCATIONS['pairing_required'])
            if t['state'] != 'ok':
                return otvet(*REVOCATIONS[t['state']])
            z.account, z.device_id, z.token = self.accounts[t['account']], t['device_id'], m.group(1)
        return None

    @staticmethod
    def _service(acc, usi):
        return next((s for s in acc['services'] if s['usi'] == usi), None)

    def _own_service(self, z, usi, active=False):
        svc = self._service(z.account, usi)
        if svc is None:
            return None, oshibka(404, 'услуги №%d нет на этом счёте' % usi)
        if active and svc['status'] != 'ACTIVE':
            return None, oshibka(403, 'услуга №%d не активна (%s)' % (usi, svc['status']))
        return svc, None

    def op_link(self, z):
        code, device_id = z.body.get('code'), z.body.get('device_id', '')
        if not isinstance(code, str) or not isinstance(device_id, str):
            return oshibka(400, 'нужны code и device_id текстом')
        aid = self.codes.pop(code, None)
        if aid is None:
            return oshibka(400, 'код не подходит или уже использован — возьмите новый в боте')
        acc = self.accounts[aid]
        token = 'tok-' + secrets.token_hex(20)
        self.tokens[token] = {'account': aid, 'device_id': device_id, 'state': 'ok'}
        acc['devices'][device_id] = z.body.get('device', '')
        out = {'token': token}
        if acc['link_usi']:
            out['usi'] = acc['link_usi']
        return otvet(200, out)

    def op_me(self, z):
        acc = z.account
        return otvet(200, {'name': acc['name'], 'uid': acc['uid'], 'balance': acc['balance'],
                           'services': acc['services'], 'next_charge': acc['next_charge'],
                           'next_amount': acc['next_amount']})

    def op_usage_days(self, z):
        return otvet(200, {'days': z.account['days']})

    def op_autobill(self, z, usi):
        svc, err = self._own_service(z, usi)
        if err:
            return err
        on = z.body.get('on')
        if not isinstance(on, bool):
            return oshibka(400, 'on должно быть true или false')
        svc['auto_bill'] = on
        return otvet(200, {'usi': usi, 'auto_bill': on})

    def op_diag(self, z, usi):
        svc, err = self._own_service(z, usi)
        if err:
            return err
        over = z.account['extra'][usi]['diag']
        if over is not None:
            return otvet(200, over)
        reg = z.account['keys'].get(usi)
        if reg:
            return otvet(200, {'verdict': 'Ключ зарегистрирован, вход ждёт подключения.', 'online': True,
                               'handshake_ago': 12, 'traffic': '1.2 ГБ', 'status': svc['status']})
        return otvet(200, {'verdict': 'Ключ этого компьютера ещё не зарегистрирован.', 'online': False,
                           'traffic': '', 'status': svc['status']})

    def _config_text(self, acc, usi, reg):
        server = SERVER_BY_ID[acc['extra'][usi]['server_id']]
        third = server['id'] - 100
        if self.real:
            # The far side of the real tunnel, whatever the entry: its subnet
            # stays in the tunnel in split mode too, so its gateway answers there.
            r = self.real
            return ('# ZELK · услуга №{usi} · вход {name} · поколение {gen}\n'
                    '[Interface]\n'
                    'PrivateKey = {ph}\n'
                    'Address = {address}/32\n'
                    'DNS = {gateway}\n'
                    'MTU = 1280\n'
                    '\n'
                    '[Peer]\n'
                    'PublicKey = {pub}\n'
                    'AllowedIPs = {subnet}, 0.0.0.0/0, ::/0\n'
                    'Endpoint = {endpoint}\n'
                    'PersistentKeepalive = 25\n').format(
                        usi=usi, name=server['name'], gen=reg['generation'], ph=CONFIG_PLACEHOLDER,
                        address=r['address'], gateway=r['gateway'], pub=r['far_public_key'],
                        subnet=r['gateway'].rsplit('.', 1)[0] + '.0/24', endpoint=r['endpoint'])
        return ('# ZELK · услуга №{usi} · вход {name} · поколение {gen}\n'
                '[Interface]\n'
                'PrivateKey = {ph}\n'
                'Address = 10.77.{third}.{host}/32\n'
                'DNS = 10.77.{third}.1\n'
                'MTU = 1280\n'
                '\n'
                '[Peer]\n'
                'PublicKey = {pub}\n'
                'AllowedIPs = 0.0.0.0/0, ::/0\n'
                'Endpoint = {endpoint}\n'
                'PersistentKeepalive = 25\n').format(
                    usi=usi, name=server['name'], gen=reg['generation'], ph=CONFIG_PLACEHOLDER,
                    third=third, host=2 + usi % 250, pub=server['public_key'], endpoint=server['endpoint'])

    def _binding(self, acc, usi):
        reg = acc['keys'][usi]
        sid = acc['extra'][usi]['server_id']
        self.last_entry = sid
        return {'service_id': usi, 'device_id': reg['device_id'], 'generation': reg['generation'],
                'client_public_key': reg['public_key'], 'config': self._config_text(acc, usi, reg),
                'server_id': sid, 'entry': SERVER_BY_ID[sid]['name']}

    def op_config(self, z, usi):
        svc, err = self._own_service(z, usi, active=True)
        if err:
            return err
        if usi not in z.account['keys']:
            return oshibka(404, 'конфигурация для этого компьютера ещё не выдана', code='pair_config_missing')
        return otvet(200, self._binding(z.account, usi))

    def op_switch(self, z, usi):
        svc, err = self._own_service(z, usi, active=True)
        if err:
            return err
        if usi not in z.account['keys']:
            return oshibka(404, 'конфигурация для этого компьютера ещё не выдана', code='pair_config_missing')
        extra = z.account['extra'][usi]
        target = z.body.get('target', 0)
        if _whole(target) is None:
            return oshibka(400, 'target должен быть числом')
        target = _whole(target)
        if target > 0:
            if target not in SERVER_BY_ID:
                return oshibka(404, 'входа №%d нет' % target)
        else:
            ids = [s['id'] for s in SERVERS]
            target = ids[(ids.index(extra['server_id']) + 1) % len(ids)]
        extra['server_id'] = target
        svc['entry'] = SERVER_BY_ID[target]['name']
        return otvet(200, self._binding(z.account, usi))

    def op_device_key(self, z, usi):
        svc, err = self._own_service(z, usi, active=True)
        if err:
            return err
        pub, op = z.body.get('pubkey'), z.body.get('operation_id')
        if not _wg_key(pub):
            return oshibka(400, 'pubkey не похож на ключ WireGuard')
        if not isinstance(op, str) or not op:
            return oshibka(400, 'нужен operation_id')
        acc = z.account
        reg = acc['keys'].get(usi) or {'generation': 0, 'public_key': '', 'device_id': '', 'ops': {}}
        done = reg['ops'].get(op)
        if done is not None:
            if done['pubkey'] != pub:
                return oshibka(409, 'operation_id уже использован с другим ключом', code='operation_id_reused')
            return otvet(200, done['answer'])
        if 'expected_generation' in z.body:
            expected = _whole(z.body['expected_generation'])
            if expected is None:
                return oshibka(400, 'expected_generation должен быть целым числом')
            if expected != reg['generation']:
                return oshibka(409, 'ключ уже сменили с другого устройства', code='key_generation_conflict',
                               current_generation=reg['generation'], current_public_key=reg['public_key'])
        reg.update(generation=reg['generation'] + 1, public_key=pub, device_id=z.device_id)
        acc['keys'][usi] = reg
        svc['device'] = acc['devices'].get(z.device_id, '')
        answer = self._binding(acc, usi)
        reg['ops'][op] = {'pubkey': pub, 'answer': answer}
        return otvet(200, answer)

    def op_whoami(self, z):
        exit_ = self.settings['exit']
        return otvet(200, {'ip': z.peer, 'exit': z.peer if exit_ == '*' else (exit_ or '')})

    def op_komandy(self, z):
        out = []
        for t in z.account['tasks']:
            if not t['delivered']:
                t['delivered'] = True
                out.append({'id': t['id'], 'chto': t['chto'], 'parametr': t['parametr']})
        answer = {'komandy': out}
        if self.settings['latest_version'] is not None:
            answer['latest_version'] = self.settings['latest_version']
        if self.settings['nado_obnovitsya'] is not None:
            answer['nado_obnovitsya'] = self.settings['nado_obnovitsya']
        return otvet(200, answer)

    def op_komanda_itog(self, z):
        tid, itog = _whole(z.body.get('id')), z.body.get('itog')
        if tid is None or not isinstance(itog, str):
            return oshibka(400, 'нужны id числом и itog текстом')
        task = next((t for t in z.account['tasks'] if t['id'] == tid), None)
        if task is None:
            return oshibka(404, 'поручения №%d нет' % tid)
        task['itog'] = itog
        return otvet(200, {'ok': True})

    def op_pay(self, z):
        try:
            amount = int(z.query.get('amount', [''])[0])
        except ValueError:
            amount = 0
        if amount < 1:
            return oshibka(400, 'сумма должна быть целым числом больше нуля')
        url = self.settings['pay_url'].format(account=z.account['uid'], amount=amount)
        return otvet(200, {'url': url})

    def op_unlink(self, z):
        self.tokens[z.token]['state'] = 'device_revoked'
        return otvet(200, {'ok': True})

    def op_log(self, z):
        if not isinstance(z.body.get('event'), str) or not isinstance(z.body.get('level'), str):
            return oshibka(400, 'нужны level и event текстом')
        self.logs.append({'account': z.account['id'] if z.account else None, 'body': z.body})
        return otvet(200, {'ok': True})

    def op_stat(self, z):
        z.account['stat'].append(z.body)
        return otvet(200, {'ok': True})

    def op_zhurnal(self, z):
        if not isinstance(z.body.get('tekst'), str):
            return oshibka(400, 'нужен tekst')
        z.account['zhurnaly'].append(z.body)
        return otvet(200, {'ok': True})

    def op_health(self, z):
        ans = otvet(200, {'ok': True, 'base': z.base})
        ans.delay = float((self.settings['health_delay'] or {}).get(str(self.last_entry), 0))
        return ans

    def op_speed_down(self, z):
        try:
            mb = int(z.query.get('mb', ['0'])[0])
        except ValueError:
            mb = 0
        if not 1 <= mb <= 256:
            return oshibka(400, 'mb: от 1 до 256')
        chunk = bytes(i % 256 for i in range(65536))
        total = mb * 1048576
        return Otvet(200, ctype='application/octet-stream', stream=(chunk for _ in range(total // 65536)),
                     length=total)

    def op_speed_up(self, z):
        return otvet(200, {'ok': True, 'bytes': z.size})

    def op_pc_version(self, z):
        return otvet(200, self.offers.answer)

    def release_file(self, path):
        """The answer for a release file's path, or None."""
        with self.lock:
            data = self.offers.file(path)
        if data is None:
            return None
        if isinstance(data, vypusk.Redirect):
            return Otvet(302, b'', 'text/plain', headers=[('Location', data.location)])
        if isinstance(data, vypusk.Endless):
            chunk = bytes(i % 256 for i in range(65536))
            return Otvet(200, ctype='application/octet-stream', stream=iter(lambda: chunk, None), length=None)
        return Otvet(200, data, 'application/octet-stream')
