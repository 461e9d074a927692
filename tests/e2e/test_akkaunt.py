"""Sign-in and the account commands against the stand-in service: what reaches
the server, and the fixed layouts the commands print."""
import json

from zelk_e2e import Пользователь, Сценарий
from zelk_e2e import управление as упр

НЕ_ВОШЛИ = 'Ошибка: сначала выполните вход: zelk вход <код>'


def отметка():
    """The number of the last recorded request."""
    return упр('GET', '/requests?since=%d' % 10**15)['next']


def запросыПосле(n, часть):
    """Requests recorded after mark n whose path contains часть."""
    return [з for з in упр('GET', '/requests?since=%d' % n)['requests'] if часть in з['path']]


def ошибки(err):
    return [с for с in err.replace('\r\n', '\n').split('\n') if с.startswith('Ошибка: ')]


def строка(usi, имя, вид, статус, дата, пометка=''):
    """One services line; the columns are written out in the texts below, only
    the number, which the stand-in chooses, is padded here."""
    return '  №%-6d %s %s %s до %s%s\n' % (usi, имя, вид, статус, дата, пометка)


class Счёт(Сценарий):
    def setUp(self):
        super().setUp()
        self.addCleanup(упр, 'POST', '/settings', {'exit': '*'})
        self.addCleanup(упр, 'POST', '/fault', {'base': 'all', 'mode': 'up'})

    def счёт(self, **что):
        return упр('POST', '/account', что)

    def войти(self, счёт):
        код, out, err = self.zelk('вход', счёт['code'])
        # The error stream mirrors the journal: what the program did, when it fails.
        self.assertEqual((код, ошибки(err)), (0, []), out + err[-3000:])
        return out

    def состояние(self):
        with open(self.п.путь('Roaming', 'ZELK', 'state.json'), encoding='utf-8') as f:
            return json.load(f)

    def test_вход_кодом_в_нижнем_регистре_и_один_признак(self):
        счёт = self.счёт(services=2, link_usi=0)
        второй = счёт['services'][1]
        упр('POST', '/account/%d' % счёт['account'], {'link_usi': второй})
        n = отметка()
        код, out, err = self.zelk('вход', '  ' + счёт['code'].lower() + '\n')
        self.assertEqual((код, ошибки(err)), (0, []))
        self.assertTrue(out.startswith('Вход выполнен.\nАнна Тестова · №%d · баланс 350 руб.\n\n'
                                       % счёт['uid']), out)
        ссылки = запросыПосле(n, '/v1/link')
        self.assertEqual(len(ссылки), 1)
        тело = ссылки[0]['body']
        self.assertEqual(тело['code'], счёт['code'])
        self.assertRegex(тело['device'], r'^\S.* \(Windows\)$')
        self.assertRegex(тело['device_id'], r'^[0-9a-f]{32}$')
        с = self.состояние()
        self.assertEqual((с['device_tag'], с['active_usi']), (тело['device_id'], второй))
        self.assertNotEqual(с['token_sealed'], '')

        # Again with a code whose answer names no service: same tag, same selection.
        упр('POST', '/account/%d' % счёт['account'], {'link_usi': 0})
        ещё = упр('POST', '/account/%d/code' % счёт['account'])
        n = отметка()
        self.войти(ещё)
        ссылки = запросыПосле(n, '/v1/link')
        self.assertEqual([з['body']['device_id'] for з in ссылки], [тело['device_id']])
        с = self.состояние()
        self.assertEqual((с['device_tag'], с['active_usi']), (тело['device_id'], второй))

    def test_отказ_в_коде_доходит_как_есть(self):
        счёт = self.счёт(services=1)
        self.войти(счёт)
        код, out, err = self.zelk('вход', счёт['code'])
        self.assertEqual((код, out), (1, ''))
        self.assertEqual(ошибки(err),
                         ['Ошибка: код не подходит или уже использован — возьмите новый в боте'])

    def test_вход_без_кода(self):
        for имя in ('вход', 'login'):
            with self.subTest(имя=имя):
                n = отметка()
                код, out, err = self.zelk(имя)
                self.assertEqual((код, out), (1, ''))
                self.assertEqual(ошибки(err), ['Ошибка: нужен код из бота: zelk вход ABC123'])
                self.assertEqual(запросыПосле(n, '/v1/link'), [])
                # Only fatal's own journal flush may have reached the service.
                for з in запросыПосле(n, '/v1/'):
                    self.assertTrue(з['path'].endswith('/v1/log'), з['path'])

    def test_без_входа(self):
        случаи = [
            (['услуги'], 1, '', [НЕ_ВОШЛИ]),
            (['list'], 1, '', [НЕ_ВОШЛИ]),
            (['трафик'], 1, '', [НЕ_ВОШЛИ]),
            (['проверить'], 1, '', [НЕ_ВОШЛИ]),
            # Without a selected service it says so before asking for the token.
            (['автопродление', 'да'], 1, 'Сначала выберите услугу: zelk услуги\n', []),
        ]
        for args, статус, вывод, ош in случаи:
            with self.subTest(args=args):
                код, out, err = self.zelk(*args)
                self.assertEqual((код, out, ошибки(err)), (статус, вывод, ош))

    def test_услуги_по_байтам(self):
        тридцать = 'Домашний компьютер на даче №12'
        тридцать_один = 'Рабочий ноутбук в офисе на Мира'
        self.assertEqual((len(тридцать), len(тридцать_один)), (30, 31))
        счёт = self.счёт(name='Иван Петров', uid=4242, balance=149.6, services=[
            {'label': тридцать, 'kind': 'desktop', 'expire': '2026-03-31'},
            {'label': тридцать_один, 'kind': 'спутник', 'expire': '2026-3-01'},
            {'label': '', 'title': 'Приложение ZELK', 'kind': 'app', 'auto_bill': False,
             'expire': '2027-01-05T10:00:00Z'},
            {'label': 'Роутер', 'kind': 'router', 'status': 'BLOCK', 'auto_bill': False,
             'expire': '2025-12-1'},
            {'label': 'Телефон', 'kind': 'mobile', 'auto_bill': False, 'expire': '2026-07-15'},
            {'label': 'Без вида', 'kind': '', 'status': 'PROGRESS', 'expire': ''},
        ])
        u = счёт['services']
        упр('POST', '/account/%d' % счёт['account'], {'link_usi': u[4]})
        вход = self.войти(счёт)
        таблица = (
            строка(u[0], 'Домашний компьютер на даче №12', 'компьютер', 'ACTIVE  ', '31.03.2026')
            + строка(u[1], 'Рабочий ноутбук в офисе на Ми…', '—        ', 'ACTIVE  ', '2026-3-01')
            + строка(u[2], 'Приложение ZELK               ', 'приложение', 'ACTIVE  ',
                     '05.01.2027', '  (не продлевается сама)')
            + строка(u[3], 'Роутер                        ', 'роутер   ', 'BLOCK   ', '2025-12-1')
            + строка(u[4], 'Телефон                       ', 'телефон  ', 'ACTIVE  ', '15.07.2026',
                     '  ← выбрана  (не продлевается сама)')
            + строка(u[5], 'Без вида                      ', '—        ', 'PROGRESS', '')
            + '\n'
            'Подключить:  zelk подключить <№>\n')
        self.assertEqual(вход, 'Вход выполнен.\nИван Петров · №4242 · баланс 150 руб.\n\n' + таблица)
        # A renamed client: the listing shows and keeps the new name and number.
        упр('POST', '/account/%d' % счёт['account'], {'name': 'Иван Сидоров', 'uid': 4343})
        код, out, err = self.zelk('услуги')
        self.assertEqual((код, ошибки(err)), (0, []))
        self.assertEqual(out, 'Иван Сидоров · №4343 · баланс 150 руб.\n\n' + таблица)
        с = self.состояние()
        self.assertEqual((с.get('imya_klienta'), с.get('nomer_klienta')), ('Иван Сидоров', 4343))

    def test_заголовок_и_баланс(self):
        случаи = [
            (dict(name='', uid=0, balance=-150.4), 'Ваш VPN · баланс -150 руб.'),
            (dict(name='', uid=7, balance=0), 'Ваш VPN · №7 · баланс 0 руб.'),
            (dict(name='Ольга', uid=0, balance=99.5), 'Ольга · баланс 100 руб.'),
        ]
        for что, заголовок in случаи:
            with self.subTest(что=что):
                # A user of its own for each account.
                п = Пользователь()
                self.addCleanup(п.убрать)
                счёт = self.счёт(services=[], **что)
                код, out, err = self.zelk('вход', счёт['code'], переменные=п.переменные())
                self.assertEqual((код, ошибки(err)), (0, []))
                self.assertEqual(out, 'Вход выполнен.\n' + заголовок + '\n\n'
                                      'Услуг для приложения нет. Оформите её в боте @veradoravuvi.\n')

    def test_проверить(self):
        счёт = self.счёт(services=1)
        usi = счёт['services'][0]
        упр('POST', '/account/%d' % счёт['account'], {'services': {str(usi): {'diag': {
            'verdict': 'Вход ждёт рукопожатия.', 'online': True, 'handshake_ago': 125,
            'traffic': '1.2 ГБ', 'status': 'BLOCK'}}}})
        self.войти(счёт)
        разбор = ('Сервер видит ваше подключение на входе.\n'
                  'Последний обмен с входом: 2 мин назад\n'
                  'Всего прошло: 1.2 ГБ\n'
                  'Услуга: приостановлена (чаще всего — ноль на счету)\n'
                  'Вход ждёт рукопожатия.\n')
        случаи = [
            ('*', 0, 'Сервер видит нас как {ip}, ожидаемый выход {ip}\n'
                     'Защищено: трафик идёт через туннель.\n'),
            ('203.0.113.9', 0, 'Сервер видит нас как {ip}, ожидаемый выход 203.0.113.9\n'
                               'Трафик идёт МИМО туннеля. Проверьте, что туннель поднят: '
                               'zelk состояние\n'),
            # Nothing to check against: the check was not done.
            ('', 1, 'Сервер не назвал ожидаемый выход — проверить нечем.\n'),
        ]
        for выход, статус, хвост in случаи:
            with self.subTest(выход=выход):
                упр('POST', '/settings', {'exit': выход})
                n = отметка()
                код, out, err = self.zelk('проверить')
                кто = запросыПосле(n, '/v1/whoami')
                self.assertEqual(len(кто), 1)
                self.assertEqual((код, ошибки(err)), (статус, []))
                self.assertEqual(out, разбор + хвост.format(ip=кто[0]['peer']))

    def test_проверить_с_разбором_без_подробностей(self):
        счёт = self.счёт(services=1)
        usi = счёт['services'][0]
        упр('POST', '/account/%d' % счёт['account'], {'services': {str(usi): {'diag': {
            'online': False, 'status': 'ACTIVE', 'traffic': ''}}}})
        self.войти(счёт)
        упр('POST', '/settings', {'exit': ''})
        код, out, _ = self.zelk('check')
        self.assertEqual((код, out), (1, 'Сервер НЕ видит вашего подключения на входе.\n'
                                         'Сервер не назвал ожидаемый выход — проверить нечем.\n'))

    def test_трафик(self):
        счёт = self.счёт(services=1)
        self.войти(счёт)
        путь = '/account/%d' % счёт['account']
        упр('POST', путь, {'days': [{'den': '2026-12-01', 'bytes': 1},
                                    {'den': '2026-12-02', 'bytes': 1 << 30},
                                    {'den': '2026-3-1', 'bytes': 0},
                                    {'den': '2026-12-04', 'bytes': 1 << 29}]})
        код, out, err = self.zelk('трафик')
        self.assertEqual((код, ошибки(err)), (0, []))
        self.assertEqual(out, 'Трафик по дням (всего за период: 1.50 ГБ)\n'
                              '  01.12  #...................  1 Б\n'
                              '  02.12  ####################  1.00 ГБ\n'
                              '  2026-3-1  ....................  0 Б\n'
                              '  04.12  ##########..........  512.0 МБ\n')
        упр('POST', путь, {'days': []})
        код, out, _ = self.zelk('usage')
        self.assertEqual((код, out),
                         (0, 'Истории пока нет — она появится после первых подключений.\n'))

    def test_автопродление(self):
        счёт = self.счёт(services=1)
        usi = счёт['services'][0]
        self.войти(счёт)
        ВКЛ = 'Автопродление включено — деньги спишутся сами, услуга не прервётся.\n'
        ВЫКЛ = 'Автопродление выключено — по окончании срока услуга остановится.\n'
        КАК = 'Как пользоваться: zelk автопродление вкл  (или выкл)\n'
        случаи = [
            (['ДА'], 0, ВКЛ, [True]),
            ([' Выкл '], 0, ВЫКЛ, [False]),
            (['off'], 0, ВЫКЛ, [False]),
            (['включить'], 0, ВКЛ, [True]),
            ([], 1, КАК, []),
            (['может'], 1, КАК, []),
        ]
        for args, статус, вывод, тела in случаи:
            with self.subTest(args=args):
                n = отметка()
                код, out, err = self.zelk('автопродление', *args)
                self.assertEqual((код, out, ошибки(err)), (статус, вывод, []))
                запросы = запросыПосле(n, '/v1/autobill/')
                self.assertEqual([з['body'] for з in запросы], [{'on': on} for on in тела])
                self.assertTrue(all(з['path'].endswith('/v1/autobill/%d' % usi) for з in запросы))

        # The printed result is the server's answer, not the request.
        упр('POST', '/fault', {'base': 'all', 'mode': 'json', 'path': '/v1/autobill', 'status': 200,
                               'body': {'usi': usi, 'auto_bill': False}})
        n = отметка()
        код, out, _ = self.zelk('autobill', 'вкл')
        self.assertEqual((код, out), (0, ВЫКЛ))
        self.assertEqual([з['body'] for з in запросыПосле(n, '/v1/autobill/')], [{'on': True}])

        упр('POST', '/fault', {'base': 'all', 'mode': 'json', 'path': '/v1/autobill', 'status': 409,
                               'body': {'error': 'услуга сейчас продлевается'}})
        код, out, _ = self.zelk('автопродление', 'да')
        self.assertEqual(код, 1)
        self.assertRegex(out, '^Не удалось изменить: .*услуга сейчас продлевается.*\n$')
