#include "update.h"

#include <windows.h>

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "api.h"
#include "istochnik/istochnik.h"
#include "odin_ekzemplyar_windows.h"
#include "nastroyki.h"
#include "osnova/tekst.h"
#include "otkat.h"
#include "po_adresu.h"
#include "podpis/podpis.h"
#include "ruchki_curl.h"
#include "telemetry.h"
#include "uvedomlenie.h"
#include "vyvod.h"
#include "win/fayly.h"
#include "win/obekty.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// The limit of one file's whole download: redirects and fallbacks included.
constexpr std::chrono::seconds пределСкачивания{300};
// At most four redirects are followed: the fifth request is the last.
constexpr int запросовНеБольше = 5;
constexpr wchar_t имяЗамкаОбновления[] = L"Local\\ZELK-obnovlenie";

std::mutex замокСостояния;
СостояниеОбновления состояние;

void вСостояние(const std::function<void(СостояниеОбновления &)> &правка) {
  std::lock_guard з(замокСостояния);
  правка(состояние);
}

// A command's events go out before it ends; the tray's in the background.
void событиеОбновления(const std::string &уровень, const std::string &имя,
                       const std::string &подробности) {
  if (protsess::режимЗначка)
    событие(уровень, имя, подробности, 0);
  else
    событиеСразу(уровень, имя, подробности, 0);
}

// The tray shows its outcomes in boxes too, but not for work done in the
// background without a person (a task of the service): nobody asked there.
bool вОкнеСообщения() {
  return protsess::режимЗначка && !вФоне();
}

bool перенаправление(long статус) {
  return статус == 301 || статус == 302 || статус == 303 || статус == 307 || статус == 308;
}

Готово перенести(const std::string &из, const std::string &в) {
  if (!MoveFileExW(win::шир(из).c_str(), win::шир(в).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Сбой(win::системная(Ф("не удалось переименовать %s", из)));
  return {};
}

// A download in progress: a file we created ourselves, held without write
// sharing from its first byte until it is in place or deleted, so that the
// bytes checked are the bytes installed.
struct Приёмник {
  explicit Приёмник(std::string куда) : путь(std::move(куда)) {}
  std::string путь;
  win::Файл ф;
  crypto_hash_sha256_state хеш{};
  std::int64_t всего = 0;

  Готово открыть() {
    // Whatever lies at the name (a link is removed itself, never followed).
    (void)win::удалитьФайл(путь);
    ф = win::Файл(CreateFileW(win::шир(путь).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ф) return Сбой(win::системная(Ф("не удалось создать %s", путь)));
    crypto_hash_sha256_init(&хеш);
    всего = 0;
    return {};
  }
  // On disk before the rename puts it in place.
  Готово наДиск() {
    if (!FlushFileBuffers(ф.get())) return Сбой(win::системная(Ф("не удалось записать %s", путь)));
    return {};
  }
  Итог<bool> принять(std::int64_t длина) {
    if (длина > пределФайлаОбновления) return Сбой(слишкомБольшой());
    if (auto о = открыть(); !о) return Сбой(о.error());
    return true;
  }
  Готово взять(std::string_view кусок) {
    всего += static_cast<std::int64_t>(кусок.size());
    if (всего > пределФайлаОбновления) return Сбой(слишкомБольшой());
    crypto_hash_sha256_update(&хеш, reinterpret_cast<const unsigned char *>(кусок.data()),
                              кусок.size());
    return win::записатьВсё(ф.get(), кусок);
  }
  std::string отпечаток() {
    unsigned char д[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&хеш, д);
    return osnova::ВШестнадцатеричный(д, sizeof д);
  }
  // Deleted through the handle: nothing of a refused download stays.
  void бросить() {
    if (!ф) return;
    (void)win::удалитьОткрытое(ф.get());
    ф.сбросить();
  }
  static Ошибка слишкомБольшой() {
    return ОшибкаФ("файл больше %d МБ — скачивание прервано", пределФайлаОбновления >> 20);
  }
};

using Срок = std::chrono::steady_clock::time_point;

// What is left of the download's limit for its next request, in whole seconds.
Итог<long> осталось(Срок срок) {
  const auto с = std::chrono::ceil<std::chrono::seconds>(срок - std::chrono::steady_clock::now());
  if (с.count() <= 0) return СбойФ("скачивание не уложилось в %d с", пределСкачивания.count());
  return static_cast<long>(с.count());
}

// The fallback through the service's own address bases (pinned), with the
// path of the address.
Итог<std::string> скачатьПоАдресу(const std::string &адрес, Приёмник &п, Срок срок) {
  const АдресCurl u(curl_url());
  char *сырой = nullptr;
  if (!u || curl_url_set(u.get(), CURLUPART_URL, адрес.c_str(), 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_PATH, &сырой, 0) != CURLUE_OK)
    return СбойФ("адрес не разобрался: %s", адрес);
  const ТекстCurl путь(сырой);
  Ошибка последняя("нет связи с сервером");
  // The first base to answer, raced, goes first: in a network that drops the
  // service's addresses the others would each cost the whole time limit.
  std::vector<std::string> базы = базыБезИмени();
  if (const auto первая = опросить("/v1/health", базы)) {
    const auto где = std::find(базы.begin(), базы.end(), *первая);
    if (где != базы.end()) std::rotate(базы.begin(), где, где + 1);
  }
  for (std::string база : базы) {
    if (osnova::КончаетсяНа(база, "/app/api")) база.resize(база.size() - 8);
    const auto секунд = осталось(срок);
    if (!секунд) return Сбой(секунд.error());
    const auto ответ = скачатьПотоком(
        база + путь.get(), *секунд,
        [&](const НачалоОтвета &н) -> Итог<bool> {
          if (н.статус == 200 && н.длина != 0) {
            лог("обновление: качаю по адресу %s", база);
            return п.принять(н.длина);
          }
          последняя = ОшибкаФ("%s ответил %d (%d байт)", база, н.статус, н.длина);
          return false;
        },
        [&](std::string_view кусок) { return п.взять(кусок); });
    if (п.ф) {
      if (!ответ) return Сбой(ответ.error());
      return п.отпечаток();
    }
    if (!ответ) последняя = ответ.error();
  }
  return Сбой(последняя);
}

Итог<std::string> скачатьВ(const std::string &адрес, Приёмник &п) {
  const Срок срок = std::chrono::steady_clock::now() + пределСкачивания;
  if (auto можно = istochnik::Проверить(адрес); !можно) {
    лог("обновление ОТКЛОНЕНО: %v (%s)", можно.error(), адрес);
    событиеОбновления("error", "update_chuzhoy_adres", адрес);
    return Сбой(можно.error());
  }
  лог("обновление: качаю %s", адрес);
  std::string где = адрес;
  for (int запрос = 1;; ++запрос) {
    const auto секунд = осталось(срок);
    if (!секунд) return Сбой(секунд.error());
    const auto ответ = скачатьПотоком(
        где, *секунд,
        [&](const НачалоОтвета &н) -> Итог<bool> {
          if (н.статус != 200) return false;
          return п.принять(н.длина);
        },
        [&](std::string_view кусок) { return п.взять(кусок); });
    if (!ответ) {
      if (п.ф || !ответ.error().Данные<БезОтвета>()) return Сбой(ответ.error());
      лог("обновление: ошибка скачивания: %v — пробую по адресу", ответ.error());
      // The offered path: the service's own bases serve it, not a redirect's.
      auto запасной = скачатьПоАдресу(адрес, п, срок);
      if (!запасной) лог("обновление: по адресу тоже не скачалось: %v", запасной.error());
      return запасной;
    }
    if (перенаправление(ответ->статус) && !ответ->перенаправление.empty()) {
      // A refused redirect is a refusal, not a missing answer: no fallback.
      if (запрос >= запросовНеБольше) return Сбой("слишком много перенаправлений");
      if (auto можно = istochnik::Проверить(ответ->перенаправление); !можно)
        return СбойФ("перенаправление отклонено: %w", можно.error());
      где = ответ->перенаправление;
      continue;
    }
    if (ответ->статус != 200) return СбойФ("сервер ответил кодом %d", ответ->статус);
    return п.отпечаток();
  }
}

// цель aside as цель.старый, then поставить; on failure цель comes back.
Готово заменитьЧерез(const std::string &цель, const std::function<Готово()> &поставить) {
  const std::string старый = цель + суффиксСтарого;
  // Usually none: one left by an earlier update is not needed, and the move
  // aside below fails and says so if it stays in the way.
  (void)win::удалитьФайл(старый);
  if (win::естьПуть(цель))
    if (auto о = перенести(цель, старый); !о)
      return СбойФ("не удалось отодвинуть прежний файл: %w", о.error());
  if (auto о = поставить(); !о) {
    if (win::естьПуть(старый))
      if (auto назад = перенести(старый, цель); !назад) {
        лог("обновление: НЕ УДАЛОСЬ вернуть %s: %v", цель, назад.error());
        return СбойФ("не удалось поставить новый файл (%v), и прежний не вернулся: %w", о.error(),
                     назад.error());
      }
    return СбойФ("не удалось поставить новый файл: %w", о.error());
  }
  return {};
}

// One run at a time on this computer: a second run (the tray's check and a
// command, the service's prompt and a click) would share the ".новый" files.
struct ЗамокОбновления {
  win::Ручка м;
  bool взят = false;
  // Another user's object under the name: held by it, it would stop every
  // update without a word, so the run refuses and says why.
  std::optional<Ошибка> чужой;
  ЗамокОбновления() {
    auto сделан = win::мьютексСессии(имяЗамкаОбновления);
    if (!сделан) {
      if (сделан.error().Есть(win::чужойОбъект))
        чужой = сделан.error();
      else
        взят = true; // no lock to be had: the run goes on alone as before
      return;
    }
    м = std::move(сделан->ручка);
    const DWORD ждал = WaitForSingleObject(м.get(), 0);
    взят = ждал == WAIT_OBJECT_0 || ждал == WAIT_ABANDONED;
  }
  ~ЗамокОбновления() {
    if (м && взят) ReleaseMutex(м.get());
  }
  ЗамокОбновления(const ЗамокОбновления &) = delete;
  ЗамокОбновления &operator=(const ЗамокОбновления &) = delete;
};

void вернутьЗаменённые(const std::string &каталог, const std::vector<std::string> &заменённые,
                       const std::string &имя, const Ошибка &ошибка) {
  лог("обновление: %s не заменился (%v) — возвращаю остальные", имя, ошибка);
  bool все = true;
  for (const std::string &з : заменённые) {
    const std::string цель = win::соединить(каталог, з);
    const std::string старый = цель + суффиксСтарого;
    if (!win::естьФайл(старый)) {
      лог("обновление: прежнего %s нет — вернуть нечего", з);
      все = false;
      continue;
    }
    // The new file may be gone already; the move back decides and is journalled.
    (void)win::удалитьФайл(цель);
    if (auto о = перенести(старый, цель); !о) {
      лог("обновление: НЕ УДАЛОСЬ вернуть %s: %v", з, о.error());
      все = false;
      continue;
    }
    WIN32_FILE_ATTRIBUTE_DATA сведения{};
    if (!GetFileAttributesExW(win::шир(цель).c_str(), GetFileExInfoStandard, &сведения)) {
      лог("обновление: после возврата %s не на месте (%v)", з, win::системная());
      все = false;
    } else if (сведения.nFileSizeHigh == 0 && сведения.nFileSizeLow == 0) {
      лог("обновление: после возврата %s не на месте (%v)", з, Ошибка("0 байт"));
      все = false;
    } else {
      лог("обновление: %s возвращён к прежней версии", з);
    }
  }
  if (все) {
    событиеОбновления("error", "update_replace_failed", имя + ": " + ошибка.Текст());
    вывестиПровал("Не удалось обновить " + имя + ": " + ошибка.Текст() +
                  " — вернул прежнюю версию целиком.\n");
    if (вОкнеСообщения())
      показатьОшибку("Не удалось поставить обновление, вернул прежнюю версию: " + ошибка.Текст());
  } else {
    событиеОбновления("error", "update_rollback_failed", имя);
    if (вОкнеСообщения())
      показатьОшибку(
          std::string("Обновление не встало, и вернуть прежнюю версию не удалось. Переустановите "
                      "программу с ") +
          nastroyki::Сайт + ".");
    вывестиПровал("ВНИМАНИЕ: прежнюю версию вернуть не удалось — переустановите программу.\n");
  }
}

// Refused before any download: journal, the reason, the event, the box.
void отказатьДоСкачивания(const std::string &причина, const std::string &своя, bool молча) {
  лог("обновление: ставить не будем — %s", причина);
  const bool последняя = osnova::НачинаетсяС(причина, "Установлена");
  if (!(молча && последняя)) {
    вывести(причина + "\n");
    if (вОкнеСообщения()) {
      if (последняя)
        показатьИнфо(Ф("У вас уже последняя версия %s.", своя));
      else
        показатьОшибку(причина);
    }
  }
  if (!последняя) событиеОбновления("error", "update_incomplete", причина);
}

} // namespace

const obnova::Проверки &своиПроверки() {
  static const obnova::Проверки п{.выпуска = podpis::Proverit, .версии = podpis::ProveritVypusk};
  return п;
}

Итог<obnova::Ответ> узнатьОбновление() {
  const auto ответ = call("GET", "/v1/pc-version", "");
  if (!ответ) return Сбой(ответ.error());
  return obnova::Разобрать(*ответ);
}

Итог<std::string> скачать(const std::string &адрес, const std::string &куда) {
  Приёмник п(куда);
  auto итог = скачатьВ(адрес, п);
  if (!итог) п.бросить();
  return итог;
}

void неСкачалось(const std::string &имя, const Ошибка &ошибка, bool молча) {
  событиеОбновления("error", "update_download_failed", имя + ": " + ошибка.Текст());
  вывестиПровал("Не удалось скачать " + имя + ": " + ошибка.Текст() + "\n");
  if (вОкнеСообщения() && !молча)
    показатьОшибку("Не удалось скачать обновление. Проверьте интернет и попробуйте ещё раз.");
}

Готово заменить(const std::string &новый, const std::string &цель) {
  return заменитьЧерез(цель, [&] { return перенести(новый, цель); });
}

ИтогОбновления обновитьВ(const std::string &каталог, const std::string &своя, bool молча,
                         const obnova::Проверки &проверки, bool сама) {
  ИтогОбновления итог;
  const ЗамокОбновления замок;
  if (замок.чужой) {
    лог("обновление: замок обновления не взят (%v) — не обновляю", *замок.чужой);
    const std::string текст = "Не удалось взять замок обновления: " + замок.чужой->Текст();
    if (!молча) вывести(текст + ".\n");
    итог.текст = текст;
    return итог;
  }
  if (!замок.взят) {
    лог("обновление: уже идёт — второй раз не начинаю");
    if (!молча) вывести("Обновление уже идёт.\n");
    итог.текст = "обновление уже идёт";
    return итог;
  }
  вСостояние([](СостояниеОбновления &с) { с.идёт = true; });
  const auto закончить = [&](Исход исход, std::string как) {
    итог.исход = исход;
    итог.поставлено = исход == Исход::Поставлено;
    итог.текст = как;
    вСостояние([&](СостояниеОбновления &с) {
      с.идёт = false;
      с.итог = std::move(как);
    });
    return итог;
  };
  убратьПрежние(каталог);
  лог("обновление: проверка (у нас %s, молча=%v)", своя, молча);
  const auto оффер = узнатьОбновление();
  if (!оффер) {
    лог("обновление: не удалось узнать версию: %v", оффер.error());
    if (!молча) вывестиПровал("Не удалось узнать про обновление: " + оффер.error().Текст() + "\n");
    return закончить(Исход::НеУдалось,
                     "Не удалось узнать про обновление: " + оффер.error().Текст());
  }
  итог.версия = оффер->Версия;
  лог("обновление: сервер предлагает %s", оффер->Версия);
  if (const auto решение = obnova::СтавитьФайлы(*оффер, своя); !решение.можно) {
    отказатьДоСкачивания(решение.причина, своя, молча);
    return закончить(osnova::НачинаетсяС(решение.причина, "Установлена") ? Исход::Последняя
                                                                         : Исход::Отказано,
                     решение.причина);
  }
  if (самаНеСтавится(оффер->Версия)) {
    // Rolled back here once: only a person installs it again.
    if (сама) {
      лог("обновление: версия %s откатывалась на этом компьютере — сама не ставлю", оффер->Версия);
      const std::string причина = Ф("Версия %s уже откатывалась на этом компьютере — сама не "
                                    "ставится. Поставить её можно командой «zelk обновить».",
                                    оффер->Версия);
      if (!молча) вывести(причина + "\n");
      return закончить(Исход::Отказано, причина);
    }
    лог("обновление: версия %s откатывалась, но её просят поставить", оффер->Версия);
    вывести(Ф("Версия %s уже откатывалась на этом компьютере — ставлю, раз вы просите.\n",
              оффер->Версия));
  }
  вывести(Ф("Доступна версия %s (у вас %s). Скачиваю…\n", оффер->Версия, своя));
  for (const auto &[имя, файл] : оффер->Файлы) {
    // Only files beside the program, and none that would pass for our own
    // downloads or the files kept for the rollback.
    if (!obnova::ПростоеИмя(имя) || osnova::КончаетсяНа(имя, суффиксНового) ||
        osnova::КончаетсяНа(имя, суффиксСтарого) || osnova::КончаетсяНа(имя, суффиксОтменённого)) {
      const std::string причина =
          "Сервер назвал файл «" + имя + "» не в папке программы. Ставить не буду.";
      отказатьДоСкачивания(причина, своя, молча);
      return закончить(Исход::Отказано, причина);
    }
  }

  std::vector<std::pair<std::string, Приёмник>> скачанные;
  const auto бросить = [&] {
    for (auto &[и, п] : скачанные) п.бросить();
  };
  for (const auto &[имя, файл] : оффер->Файлы) {
    Приёмник п(win::соединить(каталог, имя + суффиксНового));
    const auto отпечаток = скачатьВ(файл.Адрес, п);
    if (!отпечаток) {
      п.бросить();
      бросить();
      неСкачалось(имя, отпечаток.error(), молча);
      // An address outside the allowed hosts is a refusal, not a failure to download.
      const bool чужой = !istochnik::Проверить(файл.Адрес);
      return закончить(чужой ? Исход::Отказано : Исход::НеУдалось,
                       "Не удалось скачать " + имя + ": " + отпечаток.error().Текст());
    }
    лог("обновление: %s скачан, хеш получен=%.12s ожидался=%.12s", имя, *отпечаток, файл.Отпечаток);
    if (const auto отказ =
            проверки.Скачанное(obnova::Платформа, оффер->Версия, имя, *отпечаток, файл)) {
      п.бросить();
      бросить();
      лог("обновление: %s — %s", имя, отказ->Причина);
      событиеОбновления("error", отказ->Событие, имя + ": " + отказ->Причина);
      вывести(имя + ": " + отказ->Причина + " — установка отменена.\n");
      if (вОкнеСообщения() && отказ->Событие != "update_bad_hash")
        показатьОшибку("Обновление не подписано нами — установка отменена.");
      return закончить(Исход::Отказано, имя + ": " + отказ->Причина);
    }
    if (auto н = п.наДиск(); !н) {
      п.бросить();
      бросить();
      неСкачалось(имя, н.error(), молча);
      return закончить(Исход::НеУдалось, "Не удалось скачать " + имя + ": " + н.error().Текст());
    }
    скачанные.emplace_back(имя, std::move(п));
  }

  std::vector<std::string> заменённые;
  for (auto &[имя, п] : скачанные) {
    const std::string цель = win::соединить(каталог, имя);
    const auto заменён =
        заменитьЧерез(цель, [&, &п = п] { return win::переименоватьОткрытое(п.ф.get(), цель); });
    if (!заменён) {
      бросить();
      вернутьЗаменённые(каталог, заменённые, имя, заменён.error());
      return закончить(Исход::НеУдалось,
                       "Не удалось обновить " + имя + ": " + заменён.error().Текст());
    }
    п.ф.сбросить();
    заменённые.push_back(имя);
  }
  лог("обновление: успешно заменены файлы -> %s", оффер->Версия);
  отметитьОбновление(оффер->Версия, своя);
  уведомить("ZELK обновлён",
            "Установлена версия " + оффер->Версия + ". Подключение не прерывалось.");
  событиеОбновления("info", "update_ok", "обновлено до " + оффер->Версия);
  вСостояние([](СостояниеОбновления &с) { с.предложена.clear(); });
  return закончить(Исход::Поставлено, "Обновлено до версии " + оффер->Версия + ".");
}

ИтогОбновления команда_обновить(ПоводОбновления повод, bool передать) {
  const std::string свой = win::свойПуть();
  if (свой.empty()) {
    const Ошибка о = win::системная("путь программы");
    лог("обновление: не нашёл себя: %v", о);
    if (!повод.молча) вывестиПровал("Не удалось обновить: " + о.Текст() + "\n");
    return {.исход = Исход::НеУдалось, .поставлено = false, .версия = {}, .текст = о.Текст()};
  }
  const std::string каталог = win::каталогПути(свой);
  ИтогОбновления итог = обновитьВ(каталог, версия(), повод.молча, своиПроверки(), повод.сама);
  if (!итог.поставлено) return итог;
  if (protsess::режимЗначка) {
    // No box waits here: the new tray takes over at once (the notification
    // has told the user), or the new version is rolled back and this tray goes on.
    if (передать) (void)передатьНовойВерсии();
  } else if (auto запуск = проверитьНовые(каталог); !запуск) {
    // Nothing runs a program that cannot even start: it is rolled back already.
    итог.исход = Исход::НеУдалось;
    итог.поставлено = false;
    итог.текст = Ф("Новая версия %s не запускается (%s) — вернул прежнюю.", итог.версия,
                   запуск.error().Текст());
    вывести(итог.текст + "\n");
  } else if (попроситьПерезапуск(каталог)) {
    лог("обновление: значок этой папки попрошен перейти на %s", итог.версия);
    вывести(Ф("Готово: версия %s. Значок перейдёт на неё сам.\n", итог.версия));
  } else {
    вывести(Ф("Готово: версия %s. Закройте значок и запустите заново.\n", итог.версия));
  }
  return итог;
}

void команда_обновить_из_консоли() {
  const ИтогОбновления итог = команда_обновить({});
  if (итог.исход == Исход::Поставлено || итог.исход == Исход::Последняя) return;
  // A script tells a refused or failed update from success by the status.
  слитьЛогВОблако();
  сброситьЖурнал();
  ExitProcess(1);
}

СостояниеОбновления состояниеОбновления() {
  std::lock_guard з(замокСостояния);
  return состояние;
}

void запомнитьПредложение(const std::string &версия) {
  вСостояние([&](СостояниеОбновления &с) { с.предложена = версия; });
}
