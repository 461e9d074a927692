#include "operacii.h"

#include <windows.h>

#include <curl/curl.h>
#include <sodium.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "komanda_windows.h"
#include "obnova/obnova.h"
#include "ruchki_curl.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// The route-question hold, as milliseconds of the steady clock; 0 = none.
std::atomic<std::int64_t> маршрутНеСпрашиватьДо{0};

std::int64_t сейчасМс() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string путьУслуги(const char *шаблон, std::int64_t n) {
  return Ф(шаблон, n);
}

std::mutex замокПризыва;
std::function<void()> призывОбновиться;

} // namespace

void поставитьПризывОбновиться(std::function<void()> призыв) {
  std::lock_guard з(замокПризыва);
  призывОбновиться = std::move(призыв);
}

using namespace otvety;

std::string newOperationID() {
  if (sodium_init() < 0) return {};
  unsigned char байты[16];
  randombytes_buf(байты, sizeof байты);
  return osnova::ВШестнадцатеричный(байты, sizeof байты);
}

std::string имяКомпьютера() {
  wchar_t имя[256];
  DWORD n = 256;
  std::string хост;
  if (GetComputerNameExW(ComputerNameDnsHostname, имя, &n) && n > 0)
    хост = win::узк(std::wstring_view(имя, n));
  return (хост.empty() ? std::string("компьютер") : хост) + " (Windows)";
}

Итог<Вход> apiLink(const std::string &code, const std::string &device,
                   const std::string &deviceID) {
  const json тело = {{"code", code}, {"device", device}, {"device_id", deviceID}};
  auto ответ = call("POST", "/v1/link", "", &тело);
  if (!ответ) return Сбой(ответ.error());
  Вход в{.токен = Текст(*ответ, "token"), .usi = Целое(*ответ, "usi")};
  // The parsed answer holds a copy of its own.
  if (const auto т = ответ->find("token"); т != ответ->end() && т->is_string())
    osnova::Стереть(т->get_ref<std::string &>());
  if (в.токен.empty()) return Сбой("сервер не выдал токен");
  return в;
}

Итог<Учётка> apiMe(const std::string &token) {
  auto ответ = call("GET", "/v1/me?client=pc", token);
  if (!ответ) return Сбой(ответ.error());
  return УчёткаИз(*ответ);
}

Итог<Списание> apiСписание(const std::string &token) {
  auto ответ = call("GET", "/v1/me?client=pc", token);
  if (!ответ) return Сбой(ответ.error());
  return Списание{.дата = Текст(*ответ, "next_charge"), .сумма = Число(*ответ, "next_amount")};
}

Итог<std::vector<trafik::День>> apiПоДням(const std::string &token) {
  auto ответ = call("GET", "/v1/usage-days", token);
  if (!ответ) return Сбой(ответ.error());
  return ДниИз(*ответ);
}

Итог<bool> apiАвтопродление(const std::string &token, std::int64_t n, bool on) {
  const json тело = {{"on", on}};
  auto ответ = call("POST", путьУслуги("/v1/autobill/%d", n), token, &тело);
  if (!ответ) return Сбой(ответ.error());
  return Логич(*ответ, "auto_bill");
}

Итог<Разбор> apiРазбор(const std::string &token, std::int64_t n) {
  auto ответ = call("GET", путьУслуги("/v1/diag/%d", n), token);
  if (!ответ) return Сбой(ответ.error());
  return РазборИз(*ответ);
}

std::int64_t apiВход(const std::string &token, std::int64_t n) {
  auto ответ = call("GET", путьУслуги("/v1/config/%d", n), token);
  return ответ ? Целое(*ответ, "server_id") : 0;
}

Итог<Binding> apiConfig(const std::string &token, std::int64_t n) {
  auto ответ = call("GET", путьУслуги("/v1/config/%d", n), token);
  if (!ответ) return Сбой(ответ.error());
  auto привязка = bindingOf(*ответ);
  if (!привязка) return Сбой("сервер прислал конфигурацию без привязки к паре");
  return *привязка;
}

Итог<Binding> apiSwitch(const std::string &token, std::int64_t n, std::int64_t target) {
  const json тело = target > 0 ? json{{"target", target}} : json::object();
  auto ответ = call("POST", путьУслуги("/v1/switch/%d", n), token, &тело);
  if (!ответ) return Сбой(ответ.error());
  if (auto привязка = bindingOf(*ответ)) return *привязка;
  if (const std::string config = Текст(*ответ, "config"); !config.empty())
    return Binding{
        .ServiceID = 0, .DeviceID = {}, .Generation = 0, .PublicKey = {}, .Config = config};
  return Сбой("сервер не вернул конфигурацию нового входа");
}

КлючЗарегистрирован apiRegisterKey(const std::string &token, std::int64_t n,
                                   const std::string &publicKey,
                                   std::optional<std::int64_t> expected) {
  json тело = {{"pubkey", publicKey}, {"operation_id", newOperationID()}};
  if (expected) тело["expected_generation"] = *expected;
  auto ответ = call("POST", путьУслуги("/v1/device-key/%d", n), token, &тело);
  if (!ответ) {
    const apiError *отказ = какОтказ(ответ.error());
    if (отказ && Текст(отказ->Ответ, "code") == "key_generation_conflict")
      return {.привязка = std::nullopt,
              .поколение = Целое(отказ->Ответ, "current_generation"),
              .ошибка = ОшибкаФ("ключ уже сменили с другого устройства (сейчас там %s)",
                                Короче(Текст(отказ->Ответ, "current_public_key")))};
    return {.привязка = std::nullopt, .поколение = 0, .ошибка = ответ.error()};
  }
  const std::int64_t поколение = Целое(*ответ, "generation");
  if (auto привязка = bindingOf(*ответ))
    return {.привязка = привязка, .поколение = поколение, .ошибка = {}};
  if (const std::string config = Текст(*ответ, "config"); !config.empty())
    return {.привязка = Binding{.ServiceID = n,
                                .DeviceID = {},
                                .Generation = поколение,
                                .PublicKey = publicKey,
                                .Config = config},
            .поколение = поколение,
            .ошибка = {}};
  return {.привязка = std::nullopt,
          .поколение = поколение,
          .ошибка = Ошибка("сервер не вернул конфигурацию")};
}

Итог<Кто> apiWhoami() {
  auto ответ = call("GET", "/v1/whoami", "");
  if (!ответ) return Сбой(ответ.error());
  Кто к{.ip = Текст(*ответ, "ip"), .exit = Текст(*ответ, "exit")};
  маршрутНеСпрашиватьДо = к.exit.empty() ? сейчасМс() + 30 * 60 * 1000 : 0;
  return к;
}

bool стоитСпрашиватьМаршрут() {
  return сейчасМс() > маршрутНеСпрашиватьДо.load();
}

Итог<std::vector<Поручение>> apiПоручения(const std::string &token) {
  auto ответ = call("GET", Ф("/v1/komandy?platform=pc&version=%s", версия()), token);
  if (!ответ) return Сбой(ответ.error());
  if (obnova::ЗоветОбновиться(*ответ, версия())) {
    std::function<void()> призыв;
    {
      std::lock_guard з(замокПризыва);
      призыв = призывОбновиться;
    }
    if (призыв) призыв();
  }
  std::vector<std::string> отвергнутые;
  auto поручения = ПорученияИз(*ответ, &отвергнутые);
  // Its result could only go to another task, or to none.
  for (const std::string &номер : отвергнутые)
    лог("поручение отвергнуто: номер %.40s — не целое число от 1 до %d",
        номер.empty() ? std::string("(нет)") : номер, INT64_MAX);
  return поручения;
}

Итог<std::string> apiСсылкаОплаты(const std::string &token, std::int64_t amount) {
  auto ответ = call("GET", Ф("/v1/pay?amount=%d", std::max<std::int64_t>(amount, 100)), token);
  if (!ответ) return Сбой(ответ.error());
  const std::string ссылка = Текст(*ответ, "url");
  if (std::string(osnova::Обрезать(ссылка)).empty()) return Сбой("сервер не вернул ссылку");
  bool https = false;
  if (const АдресCurl u(curl_url()); u) {
    char *схема = nullptr;
    if (curl_url_set(u.get(), CURLUPART_URL, ссылка.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u.get(), CURLUPART_SCHEME, &схема, 0) == CURLUE_OK) {
      const ТекстCurl владелец(схема);
      https = std::string(схема) == "https";
    }
  }
  if (!https) return Сбой("ссылка оплаты не похожа на настоящую");
  return ссылка;
}

Готово открытьВБраузере(const std::string &ссылка) {
  return запустить(
      команда(системнаяПрограмма("rundll32"), {"url.dll,FileProtocolHandler", ссылка}));
}
