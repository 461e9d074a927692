"""Connects killed at random moments, as a user ending the program in the task
manager would: the completed configuration (private key inside) never
survives the next start of the program, the state file stays whole, and no
outside program the killed one waited for stays behind.

ZELK_UBIYSTV sets the number of kills (bench/ubiystva runs a few hundred)."""
import json
import os
import random
import signal
import subprocess
import time

from zelk_e2e import EXE, PREFIX, WINE_RUN, ZAPUSK, Сценарий, управление

УБИЙСТВ = int(os.environ.get('ZELK_UBIYSTV', '30'))
# The commands that may run next: any start of the program clears what a
# killed raise left.
СЛЕДУЮЩИЕ = ('версия', 'состояние', 'отключить', 'услуги')
# Programs the client waits for; the tunnel service's own program runs under
# the service manager under another name and is not one of them.
ЖДАННЫЕ = ('sc.exe', 'wireguard.exe', 'powershell.exe', 'msiexec.exe')


def процессы(имя, *слова, в_загрузчике=False):
    """Linux pids of this prefix's Wine processes whose program is имя (lower
    case) and whose arguments hold every one of слова. в_загрузчике: instead,
    those still in Wine's loader (its own name first on their command line),
    that never became Windows processes."""
    метка = ('WINEPREFIX=' + PREFIX).encode()
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open('/proc/%s/environ' % pid, 'rb') as f:
                if метка not in f.read().split(b'\0'):
                    continue
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                argv = [a.decode('utf-8', 'replace') for a in f.read().split(b'\0') if a]
        except OSError:
            continue
        if argv and os.path.basename(argv[0]).startswith('wine'):
            argv = argv[1:] if в_загрузчике else []
        elif в_загрузчике:
            argv = []
        if argv and argv[0].replace('/', '\\').split('\\')[-1].lower() == имя and \
                all(any(с in a for a in argv[1:]) for с in слова):
            yield int(pid)


def жив(pid):
    """The process exists and is no zombie (Wine's processes are nobody's
    children here, and nobody reaps them at once)."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def сироты():
    """Our prefix's programs of the kinds the client waits for."""
    return [имя for имя in ЖДАННЫЕ for _ in процессы(имя)]


def в_загрузчике():
    """Pids of such programs stuck in Wine's loader. A kill while Wine makes a
    process can leave the loader's Unix process waiting for a server that has
    already ended the Windows process (the job took it): Wine's server does not
    know it (it outlives `wineserver -k`), and Windows makes a process whole or
    not at all. Counted apart, and ended by the test."""
    return {pid for имя in ЖДАННЫЕ for pid in процессы(имя, в_загрузчике=True)}


def дождаться(условие, секунд, шаг=0.05):
    конец = time.monotonic() + секунд
    while time.monotonic() < конец:
        if условие():
            return True
        time.sleep(шаг)
    return условие()


class Убийства(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(lambda: self.zelk('отключить'))

    def запустить(self, *args):
        пары = ['%s=%s' % kv for kv in self.п.переменные().items()]
        return subprocess.Popen([WINE_RUN, ZAPUSK, *пары, '--', EXE, *args], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def убить(self, *слова):
        """SIGKILL to our zelk.exe running with these arguments; False when it
        had already ended."""
        убит = False
        for pid in процессы('zelk.exe', *слова):
            try:
                os.kill(pid, signal.SIGKILL)
                убит = True
            except ProcessLookupError:
                pass
        return убит

    def подготовленная(self):
        return os.path.exists(self.п.путь('Roaming', 'ZELK', 'zelk.conf'))

    def войти(self):
        счёт = управление('POST', '/account', {'services': 1})
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        return счёт

    def запущен(self, процесс):
        """Waits until our zelk.exe runs (Wine starts it a while after the
        launcher); False when it ended first."""
        дождаться(lambda: any(процессы('zelk.exe', 'подключить')) or процесс.poll() is not None, 60)
        return процесс.poll() is None

    def test_убитый_подъём_не_оставляет_ключа(self):
        self.войти()
        # The length of one connect, from the program's start to its end.
        процесс = self.запустить('подключить')
        self.assertTrue(self.запущен(процесс))
        начало = time.monotonic()
        self.assertEqual(процесс.wait(timeout=120), 0)
        длительность = time.monotonic() - начало
        зерно = int(os.environ.get('ZELK_UBIYSTV_ZERNO', random.randrange(1 << 30)))
        случай = random.Random(зерно)
        счёт = dict(убийств=0, не_успели=0, застали=0, убрано=0, осталось=0, сирот=0)
        застрявшие = set()

        def убрать_застрявших():
            # Only those still stuck: a pid may have gone to another process.
            for pid in застрявшие & в_загрузчике():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.addCleanup(убрать_застрявших)
        for i in range(УБИЙСТВ):
            процесс = self.запустить('подключить')
            if self.запущен(процесс):
                time.sleep(случай.uniform(0, длительность))
            убит = self.убить('подключить')
            процесс.wait(timeout=120)
            счёт['убийств' if убит else 'не_успели'] += 1
            # What the killed one waited for ends with it.
            if not дождаться(lambda: not сироты(), 5):
                счёт['сирот'] += len(сироты())
            застрявшие |= в_загрузчике()
            застал = self.подготовленная()
            следующая = случай.choice(СЛЕДУЮЩИЕ)
            self.zelk(следующая)
            осталась = self.подготовленная()
            счёт['застали'] += застал
            счёт['убрано'] += застал and not осталась
            счёт['осталось'] += осталась
            self.assertFalse(осталась, 'kill %d, then %s: zelk.conf is still there' % (i, следующая))
            with open(self.п.путь('Roaming', 'ZELK', 'state.json'), encoding='utf-8') as f:
                состояние = json.load(f)
            self.assertTrue(состояние.get('token_sealed'), 'kill %d: the token is gone' % i)
        счёт['в_загрузчике_wine'] = len(застрявшие)
        print('\nубийства подключения (зерно %d, подъём %.1f с): %s' % (
            зерно, длительность, ', '.join('%s=%d' % kv for kv in счёт.items())), flush=True)
        self.assertEqual(счёт['сирот'], 0)

    def test_сПравами_файлы_пользователя_не_трогаются(self):
        # What a killed raise left goes at the user's next start, never in a
        # privileged run: that one deletes nothing by path where the user writes.
        путь = self.п.путь('Roaming', 'ZELK', 'zelk.conf')
        os.makedirs(os.path.dirname(путь), exist_ok=True)
        for команда in (('tunnel-remove',), ('tunnel-install',)):
            with open(путь, 'w') as f:
                f.write('[Interface]\n')
            self.zelk(*команда)
            self.assertTrue(os.path.exists(путь), '%s removed the user\'s file' % команда[0])
        код, _, err = self.zelk('версия')
        self.assertEqual(код, 0, err)
        self.assertFalse(os.path.exists(путь), 'the next start left zelk.conf there')

    def test_убитая_команда_не_оставляет_sc(self):
        # A helper service record whose program never answers the service
        # manager: `sc start` of it blocks for the manager's whole wait.
        sc = 'C:\\windows\\system32\\sc.exe'
        def sc_run(*a):
            return subprocess.run([WINE_RUN, sc, *a], stdin=subprocess.DEVNULL, capture_output=True)
        def убрать():
            # Deleted while its start is pending, the record lasts until the
            # manager gives up on the start: later scenarios must not meet it.
            sc_run('delete', 'ZELKPomoshchnik')
            дождаться(lambda: sc_run('query', 'ZELKPomoshchnik').returncode != 0, 30, 0.5)
        убрать()
        self.assertEqual(sc_run('create', 'ZELKPomoshchnik', 'binPath=',
                                'C:\\windows\\system32\\ping.exe -n 60 127.0.0.1').returncode, 0)
        self.addCleanup(убрать)
        self.войти()
        процесс = self.запустить('подключить')
        self.assertTrue(дождаться(lambda: any(процессы('sc.exe', 'start', 'ZELKPomoshchnik')), 60),
                        'the connect never started the helper')
        ребёнок = next(процессы('sc.exe', 'start', 'ZELKPomoshchnik'))
        time.sleep(0.5)
        self.assertTrue(жив(ребёнок), '`sc start` ended before the kill')
        self.assertTrue(self.убить('подключить'))
        процесс.wait(timeout=60)
        self.assertTrue(дождаться(lambda: not жив(ребёнок), 3),
                        '`sc start` outlived the command that waited for it')
