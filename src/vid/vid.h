// The main window's view: from what the state, the tunnel and the service
// said to every text and switch the window shows. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "otvety/otvety.h"

namespace vid {

// One service as the window shows it.
struct Услуга {
  std::int64_t Usi = 0;
  bool Активна = false; // status exactly "ACTIVE"
  bool Годна = false;   // can be connected
  std::string Имя;
  std::string Назначение;
  std::string ОплаченаДо;
  bool Автопродление = true;
};

// What the service is for: the device's name (at most 18 characters), else
// the word of its kind.
std::string назначениеУслуги(std::string_view устройство, std::string_view kind);
Услуга УслугаИз(const otvety::Service &с);

struct ВводОкна {
  bool вошёл = false;
  bool работает = false;
  std::string подключеноСколько; // empty when unknown
  bool счётПолучен = false;
  bool входОтвергнут = false;
  std::int64_t выбрана = 0;
  std::vector<Услуга> услуги;
  std::string имяКлиента;
  std::int64_t номерКлиента = 0;
  double баланс = 0;
  double списание = 0; // the next charge; 0 when none
  std::string датаСписания;
  std::string трафикЗаПериод;
};

struct ВидОкна {
  std::string состояние;
  std::string кнопка;
  std::string подписьПоля;
  std::string шапка;
  std::string строка1;
  std::string строка2;
  std::string подсказка;
  std::string строка3;
  bool строка3ИзВида = false; // false: the live line's task owns line 3
  std::vector<std::string> строкиСписка;
  int выбранный = -1;
  std::int64_t самВыбран = 0; // the one usable service, to store as chosen
  bool показатьОплату = false;
  bool связьДоступна = false;
  bool естьУслуги = false;
  std::int64_t нехватка = 0; // whole roubles missing for the next charge
  bool счётВерен = false;    // the account part is valid

  bool operator==(const ВидОкна &) const = default;
};

ВидОкна Собрать(const ВводОкна &в);
// The three views without the account part (signed out, sign-in rejected, no
// answer from the server); false when the account part is needed.
bool видБезСписка(const ВводОкна &в, ВидОкна &вид);
// The hint, by the first condition that holds.
std::string подсказка(int годных, std::int64_t выбрана, const ВводОкна &в, const ВидОкна &вид);

} // namespace vid
