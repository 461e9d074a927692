#include "sputnik.h"

#include <windows.h>

#include <chrono>
#include <deque>
#include <mutex>

#include "api.h"
#include "chasy/chasy.h"
#include "pomoshchnik_katalogi.h"
#include "telemetry.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

constexpr LONGLONG поворотПосле = 1'048'576;
constexpr size_t строкХранить = 400;
constexpr std::chrono::seconds паузаВыгрузки{10};

std::mutex замокОблака;
std::deque<std::string> облако;
// Append mode alone keeps lines whole on Windows, but Wine emulates it by
// seek-and-write per handle and loses lines of concurrent writers. The lock
// also keeps two writers that both saw a full file from rotating twice, which
// would put the fresh file in place of the full previous generation.
std::mutex замокФайла;

std::chrono::local_seconds сейчас() {
  using namespace std::chrono;
  SYSTEMTIME t;
  GetLocalTime(&t);
  return local_days{year{t.wYear} / t.wMonth / t.wDay} + hours{t.wHour} + minutes{t.wMinute} +
         seconds{t.wSecond};
}

} // namespace

std::string путьЖурналаСпутника() {
  return win::соединить(корневойКаталог(), "sputnik.log");
}

std::string строкаСпутника(std::chrono::local_seconds момент, std::string_view сообщение) {
  using namespace std::chrono;
  const local_days день = floor<days>(момент);
  const year_month_day дата{день};
  const hh_mm_ss время{момент - день};
  return Ф("%04d-%02d-%02d %02d:%02d:%02d %s", static_cast<int>(дата.year()),
           static_cast<unsigned>(дата.month()), static_cast<unsigned>(дата.day()),
           время.hours().count(), время.minutes().count(), время.seconds().count(), сообщение);
}

void записатьВЖурналСпутника(const std::string &сообщение) {
  const std::string строка = строкаСпутника(сейчас(), сообщение);
  // The upload gets the line even when the file cannot be written.
  вОблакоСпутника(строка);
  const std::string путь = путьЖурналаСпутника();
  std::lock_guard з(замокФайла);
  // A missing root is not created here: its rights are the installer's to set.
  win::Файл ф = win::открытьДляДописывания(путь);
  if (!ф) return;
  LARGE_INTEGER размер{};
  if (GetFileSizeEx(ф.get(), &размер) && размер.QuadPart > поворотПосле) {
    ф.сбросить();
    MoveFileExW(win::шир(путь).c_str(), win::шир(путь + ".prezhniy").c_str(),
                MOVEFILE_REPLACE_EXISTING);
    ф = win::открытьДляДописывания(путь);
    if (!ф) return;
  }
  // Never fails the caller: the line is in the upload buffer already.
  (void)win::записатьВсё(ф.get(), строка + "\r\n");
}

void вОблакоСпутника(std::string строка) {
  std::lock_guard з(замокОблака);
  облако.push_back(std::move(строка));
  while (облако.size() > строкХранить) облако.pop_front();
}

void слитьСпутник(const std::function<void(const json &)> &отправить) {
  std::vector<std::string> строки;
  {
    // Not held over the network: the journal keeps writing meanwhile.
    std::lock_guard з(замокОблака);
    строки.assign(std::make_move_iterator(облако.begin()), std::make_move_iterator(облако.end()));
    облако.clear();
  }
  for (const auto &пакет : нарезать(строки)) отправить(телоЛога("sputniklog", пакет));
}

void слитьСпутникСейчас() {
  // The service has no sign-in token; a failed upload is not retried.
  слитьСпутник([](const json &тело) { (void)call("POST", "/v1/log", "", &тело); });
}

void слатьЖурналСпутника() {
  // Each upload under its own guard: one bad batch must not end the uploads
  // for the service's whole life.
  СбоиПроходов сбои;
  for (;;) {
    chasy::Спать(паузаВыгрузки);
    (void)пройти("журнал службы", сбои, слитьСпутникСейчас); // the guard journals a broken pass
  }
}
