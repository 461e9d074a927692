// Time to scrub a megabyte of journal-like text and a megabyte on one line.
#include <chrono>
#include <cstdio>
#include <string>

#include "chistka/chistka.h"
#include "osnova/format.h"

namespace {

double Мс(const std::string &текст, size_t &итог) {
  constexpr int раз = 5;
  const auto начало = std::chrono::steady_clock::now();
  for (int i = 0; i < раз; ++i) итог = chistka::Вычистить(текст).size();
  const std::chrono::duration<double, std::milli> прошло =
      std::chrono::steady_clock::now() - начало;
  return прошло.count() / раз;
}

void Замер(const char *имя, const std::string &текст) {
  size_t итог = 0;
  const double мс = Мс(текст, итог);
  std::printf("%s\n", osnova::Ф("%-24s %8d байт -> %8d байт  %8.2f мс  %7.1f МБ/с", имя,
                                текст.size(), итог, мс, текст.size() / 1048576.0 / (мс / 1000.0))
                          .c_str());
}

} // namespace

int main() {
  const std::string ключ = "2o/a1FfcU223L2tD9z/6I74ji5JMhbTdZF+q4IByicM=";
  const std::string строки[] = {
      "2024-05-01 10:00:00  сеть: POST https://api.example.test/v1/pair?token=abc123&n=1 -> 200\n",
      "2024-05-01 10:00:01  туннель: ключ сервера " + ключ + " конечная точка 1.2.3.4:51820\n",
      "2024-05-01 10:00:02  Authorization: Bearer eyJhbGciOiJFZERTQSJ9.eyJzdWIiOiIxIn0.c2ln\n",
      "2024-05-01 10:00:03  ответ {\"password\": \"p\", \"id\": 2, \"name\": \"ноутбук\"}\n",
      "2024-05-01 10:00:04  PrivateKey = " + ключ + "\n",
      "2024-05-01 10:00:05  проверка: задержка 34 мс, потери 0%, скорость 48.2 Мбит/с\n",
      "2024-05-01 10:00:06  обновление: версия 7.4.1 уже стоит, ничего не делаем\n",
  };
  std::string журнал;
  for (size_t i = 0; журнал.size() < (1u << 20); ++i) журнал += строки[i % std::size(строки)];
  Замер("журнал, 1 МиБ", журнал);

  std::string строка;
  while (строка.size() < (1u << 20)) строка += ключ + "&k=v&/v1/x?page=2;" + "\"id\":\"7\",";
  Замер("одна строка, 1 МиБ", строка);

  std::string base64(1u << 20, 'A');
  for (size_t i = 0; i < base64.size(); i += 7) base64[i] = '/';
  Замер("base64 без «=», 1 МиБ", base64);
}
