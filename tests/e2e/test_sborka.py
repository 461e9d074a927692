"""The shipped executable itself: 64-bit, graphical subsystem, linked
statically (system DLLs only), with its icon, version block and manifest."""
import os
import unittest

from obraz import проверить_заголовок, проверить_ресурсы

EXE = os.environ.get('ZELK_EXE', '')


class Сборка(unittest.TestCase):
    def test_заголовок_и_библиотеки(self):
        проверить_заголовок(self, EXE)

    def test_значок_версия_манифест(self):
        with open(EXE, 'rb') as f:
            проверить_ресурсы(self, f.read())
