"""A day on a user's machine, faster: the installed program started as
autostart starts it (the tray), its helper service installed, a real WireGuard
tunnel (scripts/real-tunnel), the stand-in service; the world misbehaves on a
schedule in the program's time (ZELK_CHASY), and invariants are checked all
day. Writes a timeline and a picture under build/windows/den/; exits 1 naming
every invariant that broke.

Run through scripts/den, which makes the prefix, the display and the
namespace this needs."""
import argparse
import errno
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time

ЗДЕСЬ = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(ЗДЕСЬ, '..', 'e2e'))
from zelk_e2e import (EXE, PREFIX, STAND_IN, WINE_RUN, ZAPUSK, Пользователь, unix_path,  # noqa: E402
                      управление, предложить)

ROOT = os.path.abspath(os.path.join(ЗДЕСЬ, '..', '..'))
BUILD = os.environ.get('ZELK_BUILD', os.path.join(ROOT, 'build', 'windows'))
ИТОГИ = os.path.join(BUILD, 'den')
REAL = os.path.join(ROOT, 'scripts', 'real-tunnel')
HELPER_DIR = os.path.join(ROOT, 'scripts', 'helper-dir')
SC = 'C:\\windows\\system32\\sc.exe'
СОН = os.path.join(BUILD, 'stand-ins', 'son.exe')
ФАЙЛЫ = ('zelk.exe', 'zelk-tray.exe')
ШЛЮЗ = '10.66.0.1'  # the far side's address inside the tunnel

# The bounds the day holds the program to, in the program's time.
СВЯЗЬ_ВЕРНУЛАСЬ_ЗА = 15 * 60  # after a recoverable fault ends: 3 watchdog passes and a repair
РОСТ_ПАМЯТИ = 16 * 2**20  # a tray's private memory after its first hour
РОСТ_ПОТОКОВ = 6
РОСТ_ДЕСКРИПТОРОВ = 40  # the Linux descriptors of the Wine process: its files, sockets, events
ЖУРНАЛ_МАКС = 2 * 2**20 + 256 * 2**10  # the journal's cap and one start's worth of lines over it


def тихо(*args, timeout=120):
    r = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return r.returncode, r.stdout.decode('utf-8', 'replace'), r.stderr.decode('utf-8', 'replace')


def связь_есть():
    """The far side answers through the tunnel: a refusal comes back from it;
    a silence, an unreachable route or no tunnel interface is no link. Bound
    to the tunnel's interface: the veth beside it reaches the far side too."""
    with socket.socket() as s:
        s.settimeout(0.4)
        try:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b'zelk')
            s.connect((ШЛЮЗ, 9))
            return True
        except ConnectionRefusedError:
            return True
        except OSError:
            return False


def медиана(ряд):
    ряд = sorted(ряд)
    return ряд[len(ряд) // 2]


class Процессы:
    """The Wine processes of this prefix, read from /proc."""

    @staticmethod
    def все():
        found = []
        for pid in os.listdir('/proc'):
            if not pid.isdigit():
                continue
            try:
                with open('/proc/%s/environ' % pid, 'rb') as f:
                    env = f.read().split(b'\0')
                if ('WINEPREFIX=' + PREFIX).encode() not in env:
                    continue
                with open('/proc/%s/cmdline' % pid, 'rb') as f:
                    cmd = f.read().replace(b'\0', b' ').decode('utf-8', 'replace').strip()
            except OSError:
                continue
            found.append((int(pid), cmd))
        return found

    @staticmethod
    def значки():
        """The trays: the installed program run as "tray" or "окно", oldest
        first. A process Wine is starting is for a moment a fork of its parent
        under the parent's command line: one younger than a second is not yet
        what it will be."""
        значки = []
        for pid, cmd in Процессы.все():
            if not re.match(r'\S*zelk(-tray)?\.exe (tray|окно)\b', cmd):
                continue
            возраст = Процессы.возраст(pid)
            if возраст is not None and возраст >= 1:
                значки.append((возраст, pid, cmd))
        return [(pid, cmd) for _, pid, cmd in sorted(значки, reverse=True)]

    @staticmethod
    def возраст(pid):
        """Seconds since the process started."""
        try:
            with open('/proc/%d/stat' % pid) as f:
                начало = int(f.read().rsplit(')', 1)[1].split()[19]) / os.sysconf('SC_CLK_TCK')
            with open('/proc/uptime') as f:
                return float(f.read().split()[0]) - начало
        except (OSError, IndexError, ValueError):
            return None

    @staticmethod
    def замер(pid):
        """CPU seconds, private bytes, threads, descriptors of a process."""
        try:
            with open('/proc/%d/stat' % pid) as f:
                поля = f.read().rsplit(')', 1)[1].split()
            цп = (int(поля[11]) + int(поля[12])) / os.sysconf('SC_CLK_TCK')
            частная = 0
            with open('/proc/%d/smaps_rollup' % pid) as f:
                for line in f:
                    if line.startswith(('Private_Clean:', 'Private_Dirty:')):
                        частная += int(line.split()[1]) * 1024
            with open('/proc/%d/status' % pid) as f:
                потоков = int(re.search(r'^Threads:\s+(\d+)', f.read(), re.M).group(1))
            дескрипторов = len(os.listdir('/proc/%d/fd' % pid))
            return цп, частная, потоков, дескрипторов
        except (OSError, AttributeError, IndexError):
            return None


class День:
    def __init__(self, полный, ускорение):
        self.полный = полный
        self.во = ускорение
        self.длина = (24 if полный else 2) * 3600
        self.п = Пользователь()
        self.папка = self.п.дом + '\\Programma'
        self.каталог = unix_path(self.папка)
        self.эпоха = None
        self.события = []  # (product seconds, what happened, what the program did)
        self.нарушения = []
        self.худшее = {}  # invariant -> worst value seen, as text
        self.замеры = []  # (t, link, pid, cpu, private, threads, fds, journal size)
        self.строки = []  # every journal line seen, in order
        self.журнал_позиция = 0
        self.журнал_размер = 0
        self.стоп = threading.Event()
        self.замок = threading.Lock()
        self.запросы_с = 0
        self.значков_сразу = 0
        self.счёт = None
        self.восстановления = []  # (fault, seconds from its end until the link was back)
        self.строк_до_события = 0  # the journal's lines before the latest event began

    # -- the program's time ---------------------------------------------------------------------

    def t(self):
        """Seconds of the program's day since its start."""
        return (time.time() - self.эпоха) * self.во

    def до(self, t):
        while self.t() < t:
            time.sleep(min(0.2, max(0.01, (t - self.t()) / self.во)))

    def отметить(self, что, сделано=''):
        t = self.t() if self.эпоха else 0
        self.события.append((t, что, сделано))
        if что and not что.startswith('не дождался'):
            with self.замок:
                self.строк_до_события = len(self.строки)
        print('%s  %s%s' % (self.чч(t), что, ('  → ' + сделано) if сделано else ''), flush=True)

    @staticmethod
    def чч(t):
        return '%02d:%02d' % (int(t) // 3600, int(t) % 3600 // 60)

    def нарушено(self, что):
        with self.замок:
            if что not in self.нарушения:
                self.нарушения.append(что)
                print('НАРУШЕНО: ' + что, flush=True)

    # -- the program ----------------------------------------------------------------------------

    def переменные(self):
        v = self.п.переменные(ZELK_CHASY='%g@%d' % (self.во, self.эпоха))
        return ['%s=%s' % kv for kv in v.items()]

    def zelk(self, *args, timeout=240):
        return тихо(WINE_RUN, ZAPUSK, *self.переменные(), '--', os.path.join(self.каталог, 'zelk.exe'), *args,
                    timeout=timeout)

    def значок(self):
        subprocess.Popen([WINE_RUN, ZAPUSK, *self.переменные(), '--', os.path.join(self.каталог, 'zelk-tray.exe'),
                          'tray'], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def журнал_строк(self, текст):
        with self.замок:
            return sum(текст in с for с in self.строки)

    def ждать(self, условие, секунд, что):
        """Waits in the program's time; False (and a line) when it never came."""
        предел = self.t() + секунд
        while self.t() < предел:
            if условие():
                return True
            time.sleep(0.2)
        self.отметить('не дождался: ' + что)
        return False

    def ждать_строки(self, текст, раз=1, секунд=30 * 60):
        return self.ждать(lambda: self.журнал_строк(текст) >= раз, секунд, текст)

    def ждать_связи(self, повод):
        """After a fault has ended: the time until the link is back, checked against the bound."""
        начало = self.t()
        if not self.ждать(связь_есть, СВЯЗЬ_ВЕРНУЛАСЬ_ЗА + 60, 'связь после: ' + повод):
            self.нарушено('связь не вернулась за %d мин после: %s' % (СВЯЗЬ_ВЕРНУЛАСЬ_ЗА // 60, повод))
            self.показать_журнал_события()
            прошло = float('inf')
        else:
            прошло = self.t() - начало
            if прошло > СВЯЗЬ_ВЕРНУЛАСЬ_ЗА:
                self.нарушено('связь вернулась через %d мин после: %s' % (прошло // 60, повод))
        self.восстановления.append((повод, прошло))
        return прошло

    # The tray's every-second calls that went through: they say nothing of a fault.
    ШУМ = re.compile(r'сеть: (GET /v1/(komandy|whoami|health)|POST /v1/stat)\S* -> 200 ')

    def показать_журнал_события(self, строк=60):
        """The journal since the latest event began, without the routine calls:
        a failed day says why in its own output."""
        with self.замок:
            новые = [с for с in self.строки[self.строк_до_события:] if not self.ШУМ.search(с)]
        print('  журнал с начала события (последние %d строк):' % строк, flush=True)
        for с in новые[-строк:]:
            print('  | ' + с, flush=True)

    def запросы(self):
        return управление('GET', '/requests?since=%d' % self.запросы_с)['requests']

    def события_службы(self, имя):
        """The events of this computer's sign-in (the tray sends them with its
        token): another program talking to the same stand-in is not the day's."""
        return [з['body'].get('detail', '') for з in self.запросы()
                if з['path'].endswith('/v1/log') and isinstance(з.get('body'), dict)
                and з['body'].get('event') == имя
                and any(к.lower() == 'authorization' and з for к, з in (з.get('headers') or {}).items())]

    def итоги_поручений(self):
        return {з['body']['id']: з['body']['itog'] for з in self.запросы()
                if з['path'].endswith('/v1/komanda-itog') and isinstance(з.get('body'), dict)}

    def поручить(self, что):
        задача = управление('POST', '/task', {'account': self.счёт['account'], 'chto': что, 'parametr': ''})['id']
        if self.ждать(lambda: задача in self.итоги_поручений(), 20 * 60, 'итог поручения ' + что):
            return self.итоги_поручений()[задача]
        self.нарушено('поручение %s осталось без итога' % что)
        return None

    # -- watching -------------------------------------------------------------------------------

    def читать_журнал(self):
        путь = self.п.путь('Local', 'ZELK', 'zelk-log.txt')
        try:
            размер = os.path.getsize(путь)
            if размер < self.журнал_позиция:  # removed at its cap and begun anew
                self.журнал_позиция = 0
            with open(путь, 'rb') as f:
                f.seek(self.журнал_позиция)
                новое = f.read()
        except OSError:
            return
        конец = новое.rfind(b'\n') + 1
        self.журнал_позиция += конец
        self.журнал_размер = размер
        with self.замок:
            self.строки.extend(новое[:конец].decode('utf-8', 'replace').splitlines())

    def наблюдать(self):
        while not self.стоп.is_set():
            self.читать_журнал()
            self.наблюсти_раз()
            self.стоп.wait(0.5)

    def наблюсти_раз(self):
        """One sample: the trays, the link, the tray's figures, the journal's size."""
        значки = Процессы.значки()
        # One tray a session: two at once is a broken lock (a hand-over's
        # few seconds where both run are the one exception, hence two samples).
        if len(значки) > 1:
            self.значков_сразу += 1
            if self.значков_сразу >= 3:
                self.нарушено('два значка сразу: %s' % [c for _, c in значки])
        else:
            self.значков_сразу = 0
        pid = значки[0][0] if значки else 0
        замер = Процессы.замер(pid) if pid else None
        self.замеры.append((self.t(), связь_есть(), pid, *(замер or (None,) * 4), self.журнал_размер))
        if self.журнал_размер > ЖУРНАЛ_МАКС:
            self.нарушено('журнал больше предела: %d байт' % self.журнал_размер)

    # -- the day --------------------------------------------------------------------------------

    def подготовить(self):
        управление('POST', '/reset')
        предложить('off')
        for сторона in ('off', 'on'):
            тихо(REAL, сторона)
        тихо(HELPER_DIR, PREFIX, 'on')
        os.makedirs(self.каталог)
        for имя in ФАЙЛЫ:
            shutil.copyfile(EXE, os.path.join(self.каталог, имя))
        self.только_первая_база()
        self.запросы_с = управление('GET', '/requests?since=%d' % 10**15)['next']
        # One moment for every process of the day: they agree on the time.
        self.эпоха = int(time.time())
        код, out, err = self.zelk('service-install')
        if код != 0:
            raise SystemExit('помощник не встал: ' + out + err)
        self.счёт = управление('POST', '/account', {'services': 1})

    @staticmethod
    def только_первая_база():
        """On a user's machine every base of the service lies beyond the
        tunnel; here only the first does (scripts/real-tunnel), the others are
        on loopback and would answer past it: a route check through one of
        them sees a bypass that is not there, and the watchdog repairs a
        sound tunnel. They are down for the day, as a cut beyond the tunnel
        would leave them."""
        прочие = [int(n) for n in управление('GET', '/faults') if n != '1']
        управление('POST', '/fault', {'base': прочие, 'mode': 'down'})

    def убрать(self):
        журнал = self.п.путь('Local', 'ZELK', 'zelk-log.txt')
        if os.path.exists(журнал):
            shutil.copyfile(журнал, os.path.join(ИТОГИ, 'zelk-log.txt'))
        self.zelk('tray-close')
        self.zelk('отключить')
        self.zelk('service-remove')
        for pid, cmd in Процессы.все():
            if 'zelk' in cmd:
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
        тихо(REAL, 'off')
        тихо(HELPER_DIR, PREFIX, 'off')
        предложить('off')
        управление('POST', '/fault', {'base': 'all', 'mode': 'up'})
        self.п.убрать()

    def войти_и_подключить(self, код_входа):
        код, out, err = self.zelk('вход', код_входа)
        if код != 0:
            self.нарушено('вход не прошёл: ' + (out + err).strip()[-200:])
            return
        код, out, err = self.zelk('подключить')
        self.отметить('вход и подключение', out.strip().splitlines()[-1] if out.strip() else err.strip())
        if код != 0:
            self.нарушено('подключение не прошло: ' + (out + err).strip()[-200:])

    def план(self):
        """The day's events: (minute, name, function)."""
        ч = 60
        if not self.полный:
            return [
                (10, 'обрыв дальней сети на 5 минут', self.обрыв),
                (20, 'служба недоступна 20 минут', self.служба_недоступна),
                (45, 'служба туннеля остановлена за спиной', self.туннель_остановлен),
                (55, 'поручение службы: diagnostika', lambda: self.поручение('diagnostika')),
                (58, 'поручение службы: podklyuchit', lambda: self.поручение('podklyuchit')),
                (62, 'помощник перезапущен', self.помощник_перезапущен),
                (66, 'сеть сменилась', self.смена_сети),
                (70, 'сон на 10 минут', lambda: self.сон(10)),
                (88, 'значок упал (test-crash av)', self.значок_упал),
                (92, 'выпуск 7.5', lambda: self.выпуск('7.5')),
                (100, 'выпуск 7.6, падающий при запуске', lambda: self.выпуск('7.6', 'crash')),
                (108, 'вход отозван службой', self.отзыв),
                (114, 'вход отозван, новый вход раньше, чем значок услышал', self.отзыв_и_сразу_вход),
            ]
        return [
            (30, 'обрыв дальней сети на 5 минут', self.обрыв),
            (1 * ч + 10, 'служба недоступна 20 минут', self.служба_недоступна),
            (2 * ч, 'служба туннеля остановлена за спиной', self.туннель_остановлен),
            (3 * ч, 'поручение службы: diagnostika', lambda: self.поручение('diagnostika')),
            (4 * ч, 'помощник перезапущен', self.помощник_перезапущен),
            (5 * ч, 'поручение службы: podklyuchit', lambda: self.поручение('podklyuchit')),
            (6 * ч, 'выпуск 7.5', lambda: self.выпуск('7.5')),
            (8 * ч, 'обрыв дальней сети на 5 минут', self.обрыв),
            (9 * ч, 'сеть сменилась', self.смена_сети),
            (11 * ч, 'сон на час', lambda: self.сон(60)),
            (10 * ч, 'выпуск 7.6, падающий при запуске', lambda: self.выпуск('7.6', 'crash')),
            (13 * ч, 'значок упал (test-crash exception)', lambda: self.значок_упал('exception')),
            (15 * ч, 'служба туннеля остановлена за спиной', self.туннель_остановлен),
            (17 * ч, 'выпуск 7.7', lambda: self.выпуск('7.7')),
            (19 * ч, 'служба недоступна 20 минут', self.служба_недоступна),
            (21 * ч, 'вход отозван службой', self.отзыв),
            (21 * ч + 30, 'вход отозван, новый вход раньше, чем значок услышал', self.отзыв_и_сразу_вход),
            (22 * ч, 'значок упал (test-crash av)', self.значок_упал),
        ]

    # -- the faults -----------------------------------------------------------------------------

    def обрыв(self):
        тихо(REAL, 'cut')
        self.до(self.t() + 5 * 60)
        тихо(REAL, 'mend')
        self.ждать_связи('обрыв дальней сети')

    def служба_недоступна(self):
        управление('POST', '/fault', {'base': 'all', 'mode': 'down'})
        было = связь_есть()
        self.до(self.t() + 20 * 60)
        управление('POST', '/fault', {'base': 1, 'mode': 'up'})
        if было:
            self.ждать_связи('служба недоступна')

    def туннель_остановлен(self):
        было = len(self.события_службы('watchdog_tunnel_down'))
        тихо(WINE_RUN, SC, 'stop', 'WireGuardTunnel$zelk')
        self.ждать_связи('служба туннеля остановлена')
        if self.ждать(lambda: len(self.события_службы('watchdog_tunnel_down')) > было, 10 * 60,
                      'событие watchdog_tunnel_down'):
            self.отметить('', 'служба узнала: watchdog_tunnel_down')

    def помощник_перезапущен(self):
        тихо(WINE_RUN, SC, 'stop', 'ZELKPomoshchnik')
        self.до(self.t() + 60)
        тихо(WINE_RUN, SC, 'start', 'ZELKPomoshchnik')
        self.ждать_связи('помощник перезапущен')

    def смена_сети(self):
        """An address comes and goes on an interface of the session's network."""
        было = self.журнал_строк('присмотр: сеть сменилась')
        тихо('ip', 'addr', 'add', '192.0.2.77/32', 'dev', 'lo')
        тихо('ip', 'addr', 'del', '192.0.2.77/32', 'dev', 'lo')
        # Wine 8 takes the interface-change subscription and never calls it
        # back: under Wine the change goes unheard, and only the link is checked.
        if self.ждать(lambda: self.журнал_строк('присмотр: сеть сменилась') > было, 5 * 60,
                      'присмотр о смене сети (Wine о ней не сообщает)'):
            self.отметить('', 'присмотр проверяет связь')
        self.ждать_связи('сеть сменилась')

    def сон(self, минут):
        """A sleep: the programs hear "suspend", every process of the session
        stands still while the clock runs on, then "resume"."""
        было = self.журнал_строк('присмотр: компьютер проснулся')
        тихо(WINE_RUN, СОН, 'suspend')
        # Wine's processes alone: the stand-in service and the far side live on.
        замершие = [pid for pid, cmd in Процессы.все()
                    if re.match(r'(C:\\|/usr/lib/wine/|\S*\.exe\b)', cmd)]
        for pid in замершие:
            try:
                os.kill(pid, 19)  # SIGSTOP
            except OSError:
                pass
        self.до(self.t() + минут * 60)
        for pid in замершие:
            try:
                os.kill(pid, 18)  # SIGCONT
            except OSError:
                pass
        тихо(WINE_RUN, СОН, 'resume')
        if self.ждать(lambda: self.журнал_строк('присмотр: компьютер проснулся') > было, 5 * 60,
                      'присмотр о пробуждении'):
            self.отметить('', 'присмотр проверяет связь')
        else:
            self.нарушено('значок не услышал пробуждения')
        self.ждать_связи('сон')

    def поручение(self, что):
        итог = self.поручить(что)
        self.отметить('', 'итог: %s' % (итог or '—')[:100])

    def значок_упал(self, вид='av'):
        было = self.журнал_строк('трей: меню готово')
        код, out, err = self.zelk('test-crash', вид)
        if код != 0:
            self.нарушено('test-crash не дошёл: ' + err.strip())
            return
        if self.ждать_строки('трей: меню готово', было + 1, 10 * 60):
            self.отметить('', 'новый значок поднялся')
        else:
            self.нарушено('значок не вернулся после сбоя')
        self.ждать_связи('значок упал')

    def выпуск(self, версия, вид=None):
        предложить(версия, *([вид] if вид else []))
        итог = self.поручить('obnovit')
        self.отметить('', 'итог: %s' % (итог or '—')[:100])
        if вид == 'crash':
            self.ждать(lambda: self.журнал_строк('версия %s завершилась при запуске' % версия) >= 1, 20 * 60,
                       'откат %s' % версия)
        else:
            self.ждать(lambda: any(версия in д for д in self.события_службы('update_confirmed')), 30 * 60,
                       'подтверждение %s' % версия)
        self.ждать_связи('выпуск %s' % версия)

    def отзыв(self):
        управление('POST', '/revoke', {'account': self.счёт['account']})
        # The next call the tray makes hears it: the computer is forgotten, the tunnel down.
        if self.ждать(lambda: not связь_есть(), 20 * 60, 'туннель снят после отзыва'):
            self.отметить('', 'туннель снят')
        else:
            self.нарушено('туннель не снят после отзыва')
        код = управление('POST', '/account/%s/code' % self.счёт['account'])['code']
        self.войти_и_подключить(код)
        self.ждать_связи('отзыв и новый вход')

    def отзыв_и_сразу_вход(self):
        """The user signs in with a new code at once: the tray hears the
        refusal of the old sign-in while, or after, the new one is made. It
        must forget the old one only."""
        управление('POST', '/revoke', {'account': self.счёт['account']})
        код = управление('POST', '/account/%s/code' % self.счёт['account'])['code']
        self.войти_и_подключить(код)
        # Time for the tray's next passes, each with the refusal on its way.
        self.до(self.t() + 5 * 60)
        self.ждать_связи('отзыв и сразу новый вход')

    # -- the run --------------------------------------------------------------------------------

    def прожить(self):
        self.подготовить()
        наблюдатель = threading.Thread(target=self.наблюдать, daemon=True)
        наблюдатель.start()
        try:
            self.отметить('начало дня', 'ускорение %g' % self.во)
            self.войти_и_подключить(self.счёт['code'])
            self.значок()
            self.ждать_строки('трей: меню готово')
            self.ждать_связи('начало дня')
            for минута, имя, действие in sorted(self.план(), key=lambda с: с[0]):
                self.до(минута * 60)
                self.отметить(имя)
                действие()
            self.до(self.длина)
            self.отметить('конец дня')
            self.проверить()
        finally:
            self.стоп.set()
            наблюдатель.join(timeout=10)
            self.отчёт()
            self.убрать()
        return not self.нарушения

    # -- the invariants -------------------------------------------------------------------------

    def проверить(self):
        журнал = '\n'.join(self.строки)
        # No consent prompt in the background: every elevated run of the day would have asked one.
        уак = [с for с in self.строки if 'UAC:' in с]
        self.худшее['запросы согласия в фоне'] = str(len(уак))
        if уак:
            self.нарушено('запрос согласия в фоне: ' + уак[0])
        # Each release installed at most once, the one that dies at start rolled back once.
        for версия in ('7.5', '7.6', '7.7'):
            раз = журнал.count('обновление: успешно заменены файлы -> ' + версия)
            self.худшее['установок %s' % версия] = str(раз)
            if раз > 1:
                self.нарушено('выпуск %s поставлен %d раз' % (версия, раз))
        откаты = [д for д in self.события_службы('update_rollback') if '7.6' in д]
        self.худшее['откатов 7.6'] = str(len(откаты))
        if len(откаты) != 1:
            self.нарушено('выпуск 7.6 откачен %d раз (нужно 1)' % len(откаты))
        for версия in (('7.5', '7.7') if self.полный else ('7.5',)):
            раз = sum(версия in д for д in self.события_службы('update_confirmed'))
            if раз != 1:
                self.нарушено('подтверждение %s дошло до службы %d раз' % (версия, раз))
        # Every tray start reached the service once.
        старты = len(self.события_службы('tray_start'))
        запуски = журнал.count('трей: меню готово')
        self.худшее['tray_start у службы / стартов значка'] = '%d / %d' % (старты, запуски)
        if старты != запуски:
            self.нарушено('событий tray_start у службы %d, а значок поднимался %d раз' % (старты, запуски))
        self.проверить_ключи()
        self.проверить_рост()
        self.проверить_сирот()
        if self.восстановления:
            повод, худшее = max(self.восстановления, key=lambda в: в[1])
            self.худшее['связь вернулась (худшее)'] = '%.1f мин (%s), предел %d мин' % (
                худшее / 60, повод, СВЯЗЬ_ВЕРНУЛАСЬ_ЗА // 60)
        self.худшее['журнал (наибольший)'] = '%d байт, предел %d' % (
            max((з[7] for з in self.замеры), default=0), ЖУРНАЛ_МАКС)

    def места_ключей(self):
        return (unix_path(self.п.дом), os.path.join(PREFIX, 'drive_c', 'ProgramData'), self.каталог,
                os.path.join(PREFIX, 'drive_c', 'users', 'Public'))

    def проверить_ключи(self):
        """No private key outside the sealed state: no file of the profile, the
        helper's root or the program folder holds a WireGuard key line with a
        value, but the configuration the helper keeps for the tunnel service in
        its own directory that only LocalSystem and Administrators may read."""
        ключ = re.compile(rb'PrivateKey\s*=\s*[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=')
        найдено = []
        for корень in self.места_ключей():
            for папка, _, файлы in os.walk(корень):
                for имя in файлы:
                    путь = os.path.join(папка, имя)
                    try:
                        with open(путь, 'rb') as f:
                            if ключ.search(f.read(4 * 2**20)):
                                найдено.append(os.path.relpath(путь, PREFIX))
                    except OSError:
                        pass
        найдено = [п for п in найдено if п != os.path.join('drive_c', 'ProgramData', 'ZELK', 'svoy', 'zelk.conf')]
        self.худшее['файлы с закрытым ключом'] = ', '.join(найдено) or 'нет'
        if найдено:
            self.нарушено('закрытый ключ в файле: ' + ', '.join(найдено))

    def осадка(self):
        """The time a tray takes to settle, not counted as growth: its first hour;
        half an hour in the short day, whose first tray lives about an hour."""
        return 3600 if self.полный else 1800

    def проверить_рост(self):
        """A tray that lived past its first hour grew no more than the bounds after it."""
        по_процессам = {}
        for з in self.замеры:
            if з[2] and з[4] is not None:
                по_процессам.setdefault(з[2], []).append(з)
        рост = {'память': 0, 'потоки': 0, 'дескрипторы': 0}
        проверено = 0
        for pid, ряд in по_процессам.items():
            if ряд[-1][0] - ряд[0][0] < self.осадка() + 5 * 60:
                continue
            проверено += 1
            # Medians of a few samples at each end: a single reading of /proc
            # caught mid-change is not growth.
            база = [з for з in ряд if з[0] >= ряд[0][0] + self.осадка()][:9]
            конец = ряд[-9:]
            for ключ, i in (('память', 4), ('потоки', 5), ('дескрипторы', 6)):
                рост[ключ] = max(рост[ключ], медиана([з[i] for з in конец]) - медиана([з[i] for з in база]))
        self.худшее['рост значка после %d мин' % (self.осадка() // 60)] = (
            'память %+.1f МБ, потоков %+d, дескрипторов %+d (значков проверено: %d)' % (
                рост['память'] / 2**20, рост['потоки'], рост['дескрипторы'], проверено))
        if not проверено:
            self.нарушено('ни один значок не прожил %d мин: рост не проверить' % ((self.осадка() + 300) // 60))
        if рост['память'] > РОСТ_ПАМЯТИ:
            self.нарушено('память значка выросла на %.1f МБ' % (рост['память'] / 2**20))
        if рост['потоки'] > РОСТ_ПОТОКОВ:
            self.нарушено('потоков значка стало больше на %d' % рост['потоки'])
        if рост['дескрипторы'] > РОСТ_ДЕСКРИПТОРОВ:
            self.нарушено('дескрипторов значка стало больше на %d' % рост['дескрипторы'])

    def проверить_сирот(self):
        """At the day's end: one tray, the helper, WireGuard's tunnel service
        and Wine's own processes; nothing the program started and left."""
        наши = [cmd for _, cmd in Процессы.все()
                if re.search(r'(?i)\.exe\b', cmd) and not re.search(
                    r'(?i)\\windows\\|services\.exe|winedevice|plugplay|explorer|rpcss|svchost|conhost|'
                    r'tabtip|start\.exe|wineboot', cmd)]
        лишние = [c for c in наши if not re.search(
            r'zelk(-tray)?\.exe (tray|окно)|zelk-sluzhba\.exe|wireguard(-tunnel)?\.exe /tunnelservice', c)]
        значков = sum(bool(re.search(r'zelk(-tray)?\.exe (tray|окно)', c)) for c in наши)
        self.худшее['процессы в конце'] = '; '.join(sorted(наши)) or 'нет'
        if лишние:
            self.нарушено('осиротевшие процессы: ' + '; '.join(лишние))
        if значков != 1:
            self.нарушено('в конце дня значков: %d' % значков)

    # -- the report -----------------------------------------------------------------------------

    def отчёт(self):
        os.makedirs(ИТОГИ, exist_ok=True)
        имя = 'den-polnyy' if self.полный else 'den'
        with open(os.path.join(ИТОГИ, имя + '.txt'), 'w', encoding='utf-8') as f:
            f.write('День ZELK: %s, ускорение %g\n\n' % ('24 часа' if self.полный else '2 часа', self.во))
            f.write('Ход дня (время программы):\n')
            for t, что, сделано in self.события:
                f.write('  %s  %s%s\n' % (self.чч(t), что, ('  → ' + сделано) if сделано else ''))
            f.write('\nСвязь после сбоев:\n')
            for повод, прошло in self.восстановления:
                f.write('  %-40s %s\n' % (повод, 'не вернулась' if прошло == float('inf') else
                                           '%.1f мин' % (прошло / 60)))
            f.write('\nИнварианты, худшее значение:\n')
            for что, значение in self.худшее.items():
                f.write('  %s: %s\n' % (что, значение))
            f.write('\n%s\n' % ('НАРУШЕНО:\n  ' + '\n  '.join(self.нарушения) if self.нарушения else 'Всё соблюдено.'))
        with open(os.path.join(ИТОГИ, имя + '.json'), 'w', encoding='utf-8') as f:
            json.dump({'во': self.во, 'события': self.события, 'замеры': self.замеры}, f)
        try:
            import kartina
            kartina.нарисовать(self.замеры, self.события, self.во, os.path.join(ИТОГИ, имя + '.png'),
                               'ZELK: %s' % ('сутки' if self.полный else 'два часа'))
        except ImportError as e:
            print('картинки нет: %s' % e)


def main():
    разбор = argparse.ArgumentParser(description='A simulated day of the installed program.')
    разбор.add_argument('--full', action='store_true', help='24 hours of product time (about half an hour)')
    разбор.add_argument('--speed', type=float, default=None, help='the clock factor (48 full, 40 short)')
    а = разбор.parse_args()
    день = День(а.full, а.speed or (48 if а.full else 40))
    хорошо = день.прожить()
    print(open(os.path.join(ИТОГИ, ('den-polnyy' if а.full else 'den') + '.txt'), encoding='utf-8').read())
    return 0 if хорошо else 1


if __name__ == '__main__':
    sys.exit(main())
