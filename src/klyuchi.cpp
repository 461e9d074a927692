/*
 * Creates this computer's key pairs, registers their public halves with the server and keeps the
 * sealed private half together with the issued configuration. A first key and a key change both go
 * through новаяПара, apiRegisterKey and запомнитьПару; a refresh fetches only the configuration
 * and checks it with сверить. These paths meet in сохранитьКонфигурацию, which writes the file and
 * then the State that points to it.
 */
#include "klyuchi.h"

#include <windows.h>

#include <sodium.h>

#include "api.h"
#include "vyvod.h"
#include "pary/pary.h"
#include "telemetry.h"
#include "uslugi.h"
#include "win/ruchka.h"
#include "win/fayly.h"
#include "win/sistema.h"

namespace {

// A registered key becomes the service's pair: the private key sealed, the
// issued configuration stored. Any failure ends the action.
void запомнитьПару(State &s, std::int64_t usi, const ПараКлючей &ключи,
                   const КлючЗарегистрирован &ответ, const char *еслиКлючНеСохранён) {
  // ответ.привязка is dereferenced below, so a caller must have ruled out ответ.ошибка first. The
  // pair is built aside and s stays untouched until the private key is sealed.
  Pair пара;
  пара.DevicePub = ключи.открытый;
  пара.Generation = ответ.поколение;
  if (auto с = пара.SetPrivateKey(usi, ключи.закрытый); !с)
    fatal(еслиКлючНеСохранён + с.error().Текст());
  if (auto с = сохранитьКонфигурацию(s, usi, std::move(пара), *ответ.привязка); !с)
    fatal(с.error().Текст());
}

} // namespace

ПараКлючей новаяПара() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) fatal("не удалось создать ключ");
  std::array<std::uint8_t, 32> случайные;
  randombytes_buf(случайные.data(), случайные.size());
  auto пара = pary::ПараИз(случайные);
  // Wiped before the result is checked, so that the failing path does not leave the seed behind
  // either.
  sodium_memzero(случайные.data(), случайные.size());
  if (!пара) fatal("не удалось вывести открытый ключ");
  return {.закрытый = std::move(пара->закрытый), .открытый = пара->открытый};
}

Готово сверить(const Binding &п, std::int64_t usi, const std::string &устройство,
               const Pair *пара) {
  // With no stored pair the key is empty and the generation 0; the last argument tells the
  // comparison that these stand for an absent pair.
  const auto расхождение =
      pary::Сверить(п.ServiceID, п.DeviceID, п.Generation, п.PublicKey, usi, устройство,
                    пара ? пара->DevicePub : "", пара ? пара->Generation : 0, пара != nullptr);
  if (расхождение) return Сбой(*расхождение);
  return {};
}

Готово сохранитьКонфигурацию(State &s, std::int64_t usi, Pair пара, const Binding &привязка) {
  if (auto к = win::создатьКаталоги(stateDir()); !к) return к;
  const std::string путь = win::соединить(stateDir(), Ф("zelk-%d.conf", usi));
  // Written before s changes, so a failed write leaves the earlier pair in the state. The name
  // depends on usi alone: service 42 reuses zelk-42.conf each time.
  if (auto з = win::записатьФайл(путь, привязка.Config); !з) return з;
  пара.ConfigPath = путь;
  пара.ConfigGen = привязка.Generation;
  // A binding without a positive generation leaves the pair's own: a pair at 3 with a binding at 0
  // stays at 3, while ConfigGen becomes 0.
  if (привязка.Generation > 0) пара.Generation = привязка.Generation;
  s.Pairs[usi] = std::move(пара);
  return saveState(s);
}

void первыйКлюч(State &s, const std::string &токен, std::int64_t usi) {
  const ПараКлючей ключи = новаяПара();
  const auto ответ = apiRegisterKey(токен, usi, ключи.открытый, std::nullopt);
  if (ответ.ошибка) fatal(ответ.ошибка->Текст());
  запомнитьПару(s, usi, ключи, ответ, "не удалось сохранить ключ: ");
}

void освежитьКонфигурацию(State &s, const std::string &токен, std::int64_t usi, const Pair &пара) {
  const auto привязка = apiConfig(токен, usi);
  // A refusal by the server ends the action; any other failure returns with s unchanged, and the
  // caller goes on with the stored configuration.
  if (!привязка) {
    if (const std::string отказ = отказСервера(привязка.error()); !отказ.empty()) {
      if (osnova::Содержит(привязка.error().Текст(), "собственный ключ"))
        вывести("Для этой услуги нужен собственный ключ этого компьютера — создаю.\n");
      fatal(отказ);
    }
    вывести("Сервер недоступен — поднимаю сохранённой конфигурацией.\n");
    return;
  }
  if (auto сверено = сверить(*привязка, usi, признакУстройства(s), &пара); !сверено) {
    вывести("Внимание: " + сверено.error().Текст() + ". Беру сохранённую конфигурацию.\n");
    return;
  }
  if (auto с = сохранитьКонфигурацию(s, usi, пара, *привязка); !с) fatal(с.error().Текст());
}

void команда_сменить_ключ(std::int64_t n) {
  State s = loadState();
  const osnova::Тайна т = токен(s);
  const std::int64_t usi = n != 0 ? n : s.ActiveUsi;
  const auto найдено = s.Pairs.find(usi);
  if (найдено == s.Pairs.end() || найдено->second.PrivSealed.empty())
    fatal("для этой услуги ещё нет своего ключа — сперва подключитесь");
  const ПараКлючей ключи = новаяПара();
  // The old generation goes along, where первыйКлюч sends none. Until the server accepts the new
  // key, neither s nor the stored file is touched, so a refusal leaves the previous pair in place.
  const auto ответ = apiRegisterKey(т, usi, ключи.открытый, найдено->second.Generation);
  if (ответ.ошибка) {
    вывести("Ключ не сменили: " + ответ.ошибка->Текст() + "\n");
    вывестиПровал("Прежний ключ остаётся рабочим.\n");
    return;
  }
  запомнитьПару(s, usi, ключи, ответ, "новый ключ не удалось сохранить: ");
  событие("info", "key_rotated", Ф("поколение %d", ответ.поколение), usi);
  вывести(
      Ф("Ключ сменён, поколение %d. Переподключитесь: zelk подключить %d\n", ответ.поколение, usi));
}

void убратьВыданныеКонфигурации() {
  // A configuration that cannot be deleted now is useless without the keys
  // the wipe removes next.
  for (const auto &[usi, пара] : loadState().Pairs)
    if (!пара.ConfigPath.empty()) (void)win::удалитьФайл(пара.ConfigPath);
  // The second pass finds files that no pair names, such as one written by сохранитьКонфигурацию
  // just before saveState failed.
  const std::string каталог = stateDir();
  for (const win::ЗаписьКаталога &з : win::содержимоеКаталога(каталог))
    if (!(з.атрибуты & FILE_ATTRIBUTE_DIRECTORY) && osnova::КончаетсяНа(з.имя, ".conf"))
      (void)win::удалитьФайл(win::соединить(каталог, з.имя));
}
