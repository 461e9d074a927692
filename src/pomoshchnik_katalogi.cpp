// The helper's places under ProgramData\ZELK: directories, the SDDL of
// "sluzhba", and the owner file.
#include "pomoshchnik_katalogi.h"

#include <windows.h>
#include <sddl.h>

#include "osnova/tekst.h"
#include "prava_windows.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"

std::string корневойКаталог() {
  std::string база = win::известнаяПапка(win::Папка::ОбщиеДанные);
  if (база.empty()) база = "C:\\ProgramData";
  return win::соединить(база, "ZELK");
}

std::string каталогПомощника() {
  return win::соединить(корневойКаталог(), "sluzhba");
}

std::string каталогОтвета() {
  return win::соединить(корневойКаталог(), "otvet");
}

std::string каталогСвоего() {
  return win::соединить(корневойКаталог(), "svoy");
}

std::string sddlЗаданий(const std::string &sid) {
  return Ф("O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;%s)", sid);
}

std::string sddlВнутриКорня(const std::string &относительный, bool каталог,
                            const std::string &sidУстановщика) {
  const std::string верх = относительный.substr(0, относительный.find('\\'));
  std::string sddl = верх == "sluzhba" ? sddlЗаданий(sidУстановщика)
                     : верх == "otvet" ? std::string(sddlОтвета)
                     : верх == "svoy"  ? std::string(sddlСвоего)
                                       : std::string(sddlКорня);
  if (каталог) return sddl;
  for (size_t п; (п = sddl.find(";OICI;")) != std::string::npos;) sddl.replace(п, 6, ";;");
  return sddl;
}

std::string путьВладельца() {
  return win::соединить(корневойКаталог(), "vladelec.sid");
}

Готово записатьВладельца(const std::string &sid) {
  // A new file moved into place: a file or a hard link planted under this name
  // is replaced, never written through.
  return win::заменитьФайл(путьВладельца(), sid);
}

Итог<std::string> прочитатьВладельца() {
  const auto данные = прочитатьСвоё(путьВладельца(), корневойКаталог(), 256);
  if (!данные) return Сбой(данные.error());
  const std::string sid(osnova::Обрезать(*данные));
  win::ЛокальнаяПамять двоичный;
  // An empty text converts without complaint on some systems: never a valid owner.
  if (sid.empty() || !ConvertStringSidToSidW(win::шир(sid).c_str(), двоичный.куда()))
    return Сбой("SID владельца неверен");
  return sid;
}
