// Installing a missing WireGuard for Windows: its MSI downloaded, proved
// genuine and installed silently with one elevation prompt.
#pragma once

#include <string>

#include "obshchee.h"

// The whole procedure; success when msiexec ended with 0.
Готово установитьWireGuard();
Готово скачатьВФайл(const std::string &url, const std::string &путь);
Готово проверитьУстановщик(const std::string &путь);

// The Authenticode facts of a file as PowerShell reports them.
struct Подпись {
  std::string статус, субъект, отпечаток;
};
Итог<Подпись> подписьФайла(const std::string &путь);
// The three lines of the signature query's output.
Подпись разобратьПодпись(std::string_view вывод);
// The package's ProductVersion (from its Property table), as PowerShell reads
// it through Windows Installer; empty when the package names none.
Итог<std::string> версияПакета(const std::string &путь);
