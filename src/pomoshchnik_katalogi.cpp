// The helper's directories under ProgramData\ZELK and the SDDL of "sluzhba".
#include "pomoshchnik.h"

#include "win/sistema.h"

std::string корневойКаталог() {
  std::string база = win::переменная("ProgramData");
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
