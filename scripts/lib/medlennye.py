"""The slowest tests of a ctest run, from its JUnit file (ctest --output-junit):
where the suite's time goes, printed after every run, failed or not."""
import sys
import xml.etree.ElementTree as ET


def main(путь, сколько=10):
    try:
        корень = ET.parse(путь).getroot()
    except (OSError, ET.ParseError) as e:
        print('самые долгие тесты: нет отчёта %s (%s)' % (путь, e))
        return
    тесты = [(float(т.get('time') or 0), т.get('name') or '?', т.get('status') or '')
             for т in корень.iter('testcase')]
    тесты.sort(reverse=True)
    print('Самые долгие тесты (из %d, всего %.0f с):' % (len(тесты), sum(t for t, _, _ in тесты)))
    for время, имя, итог in тесты[:сколько]:
        print('  %7.1f с  %s%s' % (время, имя, '' if итог in ('run', '') else '  [%s]' % итог))
    # Last, where a reader of the output's end finds it.
    не = [имя for _, имя, итог in тесты if итог == 'fail']
    if не:
        print('Не прошли: ' + ', '.join(sorted(не)))


if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10)
