// Watching the computer's network for changes (an adapter or its addresses
// came or went), over the IP Helper's interface notifications.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "osnova/oshibka.h"

namespace win {

class СлежкаЗаСетью {
public:
  СлежкаЗаСетью(СлежкаЗаСетью &&) noexcept;
  СлежкаЗаСетью &operator=(СлежкаЗаСетью &&) = delete;
  СлежкаЗаСетью(const СлежкаЗаСетью &) = delete;
  ~СлежкаЗаСетью();

  // What a notification about the adapter of that name does. The system
  // calls it; under Wine, which never notifies, the tests call it themselves.
  void Обработать(const std::string &адаптер) const;

  struct Состояние;

private:
  friend osnova::Итог<СлежкаЗаСетью> следитьЗаСетью(std::string, std::function<void()>);
  explicit СлежкаЗаСетью(std::unique_ptr<Состояние> с);
  std::unique_ptr<Состояние> с_;
};

// Calls fn on every change of an adapter other than кроме (the tunnel's own
// adapter, whose coming and going is this program's doing), from a system
// thread, until the watch is destroyed.
osnova::Итог<СлежкаЗаСетью> следитьЗаСетью(std::string кроме, std::function<void()> fn);

} // namespace win
