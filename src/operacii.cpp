#include "operacii.h"

#include <windows.h>

#include <curl/curl.h>
#include <sodium.h>

#include <atomic>

#include "komanda_windows.h"
#include "win/sistema.h"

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

std::string короче(const std::string &ключ) {
  return osnova::ДлинаВСимволах(ключ) > 12 ? osnova::ПервыеСимволы(ключ, 12) + "…" : ключ;
}

} // namespace

std::string текстИз(const json &о, const char *ключ) {
  if (!о.is_object()) return {};
  const auto it = о.find(ключ);
  return it != о.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool естьЧисло(const json &о, const char *ключ) {
  if (!о.is_object()) return false;
  const auto it = о.find(ключ);
  return it != о.end() && it->is_number();
}

double числоИз(const json &о, const char *ключ) {
  return естьЧисло(о, ключ) ? о.at(ключ).get<double>() : 0.0;
}

std::int64_t целоеИз(const json &о, const char *ключ) {
  if (!естьЧисло(о, ключ)) return 0;
  const json &v = о.at(ключ);
  if (v.is_number_integer()) return v.get<std::int64_t>();
  const double d = v.get<double>();
  // Truncation toward zero; out-of-range values are clamped rather than undefined.
  if (!(d > -9.2e18)) return d != d ? 0 : INT64_MIN;
  if (d > 9.2e18) return INT64_MAX;
  return static_cast<std::int64_t>(d);
}

bool логичИз(const json &о, const char *ключ, bool поУмолчанию) {
  if (!о.is_object()) return поУмолчанию;
  const auto it = о.find(ключ);
  return it != о.end() && it->is_boolean() ? it->get<bool>() : поУмолчанию;
}

std::vector<json> спискомИз(const json &о, const char *ключ) {
  std::vector<json> список;
  if (!о.is_object()) return список;
  const auto it = о.find(ключ);
  if (it == о.end() || !it->is_array()) return список;
  for (const auto &э : *it)
    if (э.is_object()) список.push_back(э);
  return список;
}

std::optional<Binding> bindingOf(const json &о) {
  const std::string config = текстИз(о, "config"), ключ = текстИз(о, "client_public_key"),
                    устройство = текстИз(о, "device_id");
  if (config.empty() || ключ.empty() || устройство.empty() || !естьЧисло(о, "service_id") ||
      !естьЧисло(о, "generation"))
    return std::nullopt;
  return Binding{.ServiceID = целоеИз(о, "service_id"),
                 .DeviceID = устройство,
                 .Generation = целоеИз(о, "generation"),
                 .PublicKey = ключ,
                 .Config = config};
}

Service serviceOf(const json &о) {
  Service у;
  у.Usi = целоеИз(о, "usi");
  у.Name = текстИз(о, "title");
  if (у.Name.empty()) у.Name = текстИз(о, "name");
  у.Label = текстИз(о, "label");
  у.Status = текстИз(о, "status");
  у.Expire = текстИз(о, "expire");
  у.Group = текстИз(о, "group");
  у.Connectable = логичИз(о, "connectable");
  у.Entry = текстИз(о, "entry");
  у.Kind = текстИз(о, "kind");
  у.Устройство = текстИз(о, "device");
  у.Автопродление = логичИз(о, "auto_bill", true);
  return у;
}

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
  Вход в{.токен = текстИз(*ответ, "token"), .usi = целоеИз(*ответ, "usi")};
  if (в.токен.empty()) return Сбой("сервер не выдал токен");
  return в;
}

Итог<Учётка> apiMe(const std::string &token) {
  auto ответ = call("GET", "/v1/me?client=pc", token);
  if (!ответ) return Сбой(ответ.error());
  Учётка у{.услуги = {},
           .имя = текстИз(*ответ, "name"),
           .номер = целоеИз(*ответ, "uid"),
           .баланс = числоИз(*ответ, "balance")};
  for (const auto &о : спискомИз(*ответ, "services")) у.услуги.push_back(serviceOf(о));
  return у;
}

Итог<Списание> apiСписание(const std::string &token) {
  auto ответ = call("GET", "/v1/me?client=pc", token);
  if (!ответ) return Сбой(ответ.error());
  return Списание{.дата = текстИз(*ответ, "next_charge"), .сумма = числоИз(*ответ, "next_amount")};
}

Итог<std::vector<trafik::День>> apiПоДням(const std::string &token) {
  auto ответ = call("GET", "/v1/usage-days", token);
  if (!ответ) return Сбой(ответ.error());
  std::vector<trafik::День> дни;
  for (const auto &о : спискомИз(*ответ, "days"))
    дни.push_back({.Дата = текстИз(о, "den"), .Байт = целоеИз(о, "bytes")});
  return дни;
}

Итог<bool> apiАвтопродление(const std::string &token, std::int64_t n, bool on) {
  const json тело = {{"on", on}};
  auto ответ = call("POST", путьУслуги("/v1/autobill/%d", n), token, &тело);
  if (!ответ) return Сбой(ответ.error());
  return логичИз(*ответ, "auto_bill");
}

Итог<Разбор> apiРазбор(const std::string &token, std::int64_t n) {
  auto ответ = call("GET", путьУслуги("/v1/diag/%d", n), token);
  if (!ответ) return Сбой(ответ.error());
  return Разбор{.Вывод = текстИз(*ответ, "verdict"),
                .НаСвязи = логичИз(*ответ, "online"),
                .РукопожатиеСек = целоеИз(*ответ, "handshake_ago"),
                .ЕстьРукопожатие = естьЧисло(*ответ, "handshake_ago"),
                .Трафик = текстИз(*ответ, "traffic"),
                .Состояние = текстИз(*ответ, "status")};
}

std::int64_t apiВход(const std::string &token, std::int64_t n) {
  auto ответ = call("GET", путьУслуги("/v1/config/%d", n), token);
  return ответ ? целоеИз(*ответ, "server_id") : 0;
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
  if (const std::string config = текстИз(*ответ, "config"); !config.empty())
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
    if (отказ && текстИз(отказ->Ответ, "code") == "key_generation_conflict")
      return {.привязка = std::nullopt,
              .поколение = целоеИз(отказ->Ответ, "current_generation"),
              .ошибка = ОшибкаФ("ключ уже сменили с другого устройства (сейчас там %s)",
                                короче(текстИз(отказ->Ответ, "current_public_key")))};
    return {.привязка = std::nullopt, .поколение = 0, .ошибка = ответ.error()};
  }
  const std::int64_t поколение = целоеИз(*ответ, "generation");
  if (auto привязка = bindingOf(*ответ))
    return {.привязка = привязка, .поколение = поколение, .ошибка = {}};
  if (const std::string config = текстИз(*ответ, "config"); !config.empty())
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
  Кто к{.ip = текстИз(*ответ, "ip"), .exit = текстИз(*ответ, "exit")};
  маршрутНеСпрашиватьДо = к.exit.empty() ? сейчасМс() + 30 * 60 * 1000 : 0;
  return к;
}

bool стоитСпрашиватьМаршрут() {
  return сейчасМс() > маршрутНеСпрашиватьДо.load();
}

Итог<std::vector<Поручение>> apiПоручения(const std::string &token) {
  auto ответ = call("GET", Ф("/v1/komandy?platform=pc&version=%s", версия), token);
  if (!ответ) return Сбой(ответ.error());
  std::vector<Поручение> поручения;
  for (const auto &о : спискомИз(*ответ, "komandy")) {
    Поручение п{
        .Номер = целоеИз(о, "id"), .Что = текстИз(о, "chto"), .Параметр = текстИз(о, "parametr")};
    if (п.Номер > 0 && !п.Что.empty()) поручения.push_back(std::move(п));
  }
  return поручения;
}

Итог<std::string> apiСсылкаОплаты(const std::string &token, std::int64_t amount) {
  auto ответ = call("GET", Ф("/v1/pay?amount=%d", std::max<std::int64_t>(amount, 100)), token);
  if (!ответ) return Сбой(ответ.error());
  const std::string ссылка = текстИз(*ответ, "url");
  if (std::string(osnova::Обрезать(ссылка)).empty()) return Сбой("сервер не вернул ссылку");
  bool https = false;
  if (CURLU *u = curl_url()) {
    char *схема = nullptr;
    if (curl_url_set(u, CURLUPART_URL, ссылка.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &схема, 0) == CURLUE_OK)
      https = std::string(схема) == "https";
    curl_free(схема);
    curl_url_cleanup(u);
  }
  if (!https) return Сбой("ссылка оплаты не похожа на настоящую");
  return ссылка;
}

Готово открытьВБраузере(const std::string &ссылка) {
  return запустить(
      команда(системнаяПрограмма("rundll32"), {"url.dll,FileProtocolHandler", ссылка}));
}
