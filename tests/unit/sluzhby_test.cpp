/*
 * Checks how the text and exit status of an sc query become a service state, and how a message is
 * recognised as a refusal for lack of rights. Sample answers in English, Russian and Wine's form
 * are constants; one table pairs them with an exit status and an expected state. Two tests walk
 * that table, so a row added there is checked against the state and against both yes-or-no
 * questions about it. The last test has its own table of messages and reuses some samples. The
 * constants must stay above the tables, because globals here are initialised from top to bottom
 * and the shared table copies them.
 */
#include "sluzhby/sluzhby.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using sluzhby::Состояние;

// Russian Windows prints sc's answers in the console code page 866.
std::string в866(std::string_view utf8) {
  // Each two-byte letter shrinks to one byte, so the result is not valid UTF-8 and the rows using
  // it show that the answer is understood without decoding it.
  std::string итог;
  for (size_t i = 0; i < utf8.size();) {
    // Unsigned matters: where plain char is signed, the bytes of a Russian letter would be
    // negative and pass the ASCII test below.
    const unsigned char c = utf8[i];
    // ASCII is the same in both encodings, so digits, line ends and words such as RUNNING come
    // through unchanged.
    if (c < 0x80) {
      итог += static_cast<char>(c);
      ++i;
      continue;
    }
    // Joins five bits of the first byte and six of the second, so the input may hold only ASCII
    // and whole two-byte letters. For "А", bytes D0 90, this is 0x10 << 6 | 0x10 = 0x410.
    const char32_t к = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
    i += 2;
    // Code page 866 splits the alphabet: "А" to "п" fill 0x80 to 0xAF, and "р" to "я" start again
    // at 0xE0. So "п" gives 0x80 + 0x2F = 0xAF, while the next letter, "р", gives 0xE0. "ё" lies
    // outside both runs in Unicode too and needs its own case.
    if (к >= U'А' && к <= U'п')
      итог += static_cast<char>(0x80 + (к - U'А'));
    else if (к >= U'р' && к <= U'я')
      итог += static_cast<char>(0xE0 + (к - U'р'));
    else if (к == U'ё')
      итог += static_cast<char>(0xF1);
    else
      итог += '?';
  }
  return итог;
}

// Windows 10 and 11, English.
const std::string работаетEn = "\r\n"
                               "SERVICE_NAME: WireGuardTunnel$zelk \r\n"
                               "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
                               "        STATE              : 4  RUNNING \r\n"
                               "                                (STOPPABLE, NOT_PAUSABLE, "
                               "ACCEPTS_SHUTDOWN)\r\n"
                               "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
                               "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
                               "        CHECKPOINT         : 0x0\r\n"
                               "        WAIT_HINT          : 0x0\r\n";
// The query succeeds here; the 1077 is a field of the service's own record. It must not be
// mistaken for a failed query or for error 1060, so the expected state is НеЗапущена and not Нет.
const std::string остановленаEn = "\r\n"
                                  "SERVICE_NAME: WireGuardTunnel$zelk \r\n"
                                  "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
                                  "        STATE              : 1  STOPPED \r\n"
                                  "        WIN32_EXIT_CODE    : 1077  (0x435)\r\n"
                                  "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
                                  "        CHECKPOINT         : 0x0\r\n"
                                  "        WAIT_HINT          : 0x0\r\n";
// A service still stopping already counts as not running, even though it has not reached STOPPED.
const std::string останавливаетсяEn = "\r\n"
                                      "SERVICE_NAME: WireGuardTunnel$zelk \r\n"
                                      "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
                                      "        STATE              : 3  STOP_PENDING \r\n"
                                      "                                (NOT_STOPPABLE, "
                                      "NOT_PAUSABLE, IGNORES_SHUTDOWN)\r\n"
                                      "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
                                      "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
                                      "        CHECKPOINT         : 0x2\r\n"
                                      "        WAIT_HINT          : 0xbb8\r\n";
// A service on its way up is not running yet: START_PENDING gives НеЗапущена until sc prints
// RUNNING.
const std::string запускаетсяEn = "\r\n"
                                  "SERVICE_NAME: ZELKPomoshchnik \r\n"
                                  "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
                                  "        STATE              : 2  START_PENDING \r\n"
                                  "                                (NOT_STOPPABLE, "
                                  "NOT_PAUSABLE, IGNORES_SHUTDOWN)\r\n"
                                  "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
                                  "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
                                  "        CHECKPOINT         : 0x0\r\n"
                                  "        WAIT_HINT          : 0x7d0\r\n";
// A paused service accepts controls much as a running one does, so the list in brackets cannot
// decide; only the state word can.
const std::string приостановленаEn = "\r\n"
                                     "SERVICE_NAME: ZELKPomoshchnik \r\n"
                                     "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
                                     "        STATE              : 7  PAUSED \r\n"
                                     "                                (STOPPABLE, PAUSABLE, "
                                     "ACCEPTS_SHUTDOWN)\r\n"
                                     "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
                                     "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
                                     "        CHECKPOINT         : 0x0\r\n"
                                     "        WAIT_HINT          : 0x0\r\n";
// The number 1060 is what this answer shares with its Russian counterpart; the sentence after it
// is translated.
const std::string нетEn = "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n"
                          "\r\n"
                          "The specified service does not exist as an installed service.\r\n"
                          "\r\n";
// Used twice: as a failed query it gives Нет, and its sentence must be recognised by ПроПрава.
const std::string отказEn = "[SC] EnumQueryServicesStatus:OpenService FAILED 5:\r\n"
                            "\r\n"
                            "Access is denied.\r\n"
                            "\r\n";
// An answer to a start request, not to a query. It says "running" in plain words, yet with a
// failed status it must not be read as Работает.
const std::string ужеРаботаетEn = "[SC] StartService FAILED 1056:\r\n"
                                  "\r\n"
                                  "An instance of the service is already running.\r\n"
                                  "\r\n";

// Windows 10 and 11, Russian: localised labels, English state words.
const std::string работаетRu = "\r\n"
                               "Имя_службы: WireGuardTunnel$zelk\r\n"
                               "        Тип                : 10  WIN32_OWN_PROCESS\r\n"
                               "        Состояние          : 4  RUNNING\r\n"
                               "                                (STOPPABLE, NOT_PAUSABLE, "
                               "ACCEPTS_SHUTDOWN)\r\n"
                               "        Код_выхода_Win32   : 0  (0x0)\r\n"
                               "        Код_выхода_службы  : 0  (0x0)\r\n"
                               "        Контрольная_точка  : 0x0\r\n"
                               "        Ожидание           : 0x0\r\n";
// With the labels translated, neither SERVICE_NAME nor STATE can be searched for; STOPPED and
// RUNNING are still there in English.
const std::string остановленаRu = "\r\n"
                                  "Имя_службы: WireGuardTunnel$zelk\r\n"
                                  "        Тип                : 10  WIN32_OWN_PROCESS\r\n"
                                  "        Состояние          : 1  STOPPED\r\n"
                                  "        Код_выхода_Win32   : 1077  (0x435)\r\n"
                                  "        Код_выхода_службы  : 0  (0x0)\r\n"
                                  "        Контрольная_точка  : 0x0\r\n"
                                  "        Ожидание           : 0x0\r\n";
// The same state as in the English sample, under translated labels: STOP_PENDING must give
// НеЗапущена here too.
const std::string останавливаетсяRu = "\r\n"
                                      "Имя_службы: WireGuardTunnel$zelk\r\n"
                                      "        Тип                : 10  WIN32_OWN_PROCESS\r\n"
                                      "        Состояние          : 3  STOP_PENDING\r\n"
                                      "                                (NOT_STOPPABLE, "
                                      "NOT_PAUSABLE, IGNORES_SHUTDOWN)\r\n"
                                      "        Код_выхода_Win32   : 0  (0x0)\r\n"
                                      "        Код_выхода_службы  : 0  (0x0)\r\n"
                                      "        Контрольная_точка  : 0x1\r\n"
                                      "        Ожидание           : 0xbb8\r\n";
// Even FAILED is translated here, so a missing service has to be known by its number or by the
// exit status.
const std::string нетRu = "[SC] EnumQueryServicesStatus:OpenService: ошибка: 1060:\r\n"
                          "\r\n"
                          "Указанная служба не установлена.\r\n"
                          "\r\n";
// Like the English refusal, it serves both the state table and ПроПрава, where the Russian
// sentence has to be matched.
const std::string отказRu = "[SC] EnumQueryServicesStatus:OpenService: ошибка: 5:\r\n"
                            "\r\n"
                            "Отказано в доступе.\r\n"
                            "\r\n";

// Wine: no trailing blanks, no line of accepted controls, nothing at all for a
// missing service (only the status tells).
const std::string работаетWine = "SERVICE_NAME: WireGuardTunnel$zelk\r\n"
                                 "        TYPE               : 10  WIN32_OWN_PROCESS\r\n"
                                 "        STATE              : 4  RUNNING\r\n"
                                 "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
                                 "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
                                 "        CHECKPOINT         : 0x0\r\n"
                                 "        WAIT_HINT          : 0x0\r\n";
// The exit code is 0 here but 1077 in the Windows samples of a stopped service, so that field
// cannot tell whether a service runs.
const std::string остановленаWine = "SERVICE_NAME: WireGuardTunnel$zelk\r\n"
                                    "        TYPE               : 10  WIN32_OWN_PROCESS\r\n"
                                    "        STATE              : 1  STOPPED\r\n"
                                    "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
                                    "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
                                    "        CHECKPOINT         : 0x0\r\n"
                                    "        WAIT_HINT          : 0x0\r\n";

// One answer of sc and the state it must give. The first field only names the row when a check
// fails.
struct СлучайЗапроса {
  const char *что;
  bool успех; // exit status 0
  // Owns its text, because some rows are built from the temporary string that в866 returns.
  std::string вывод;
  // The single expectation of a row; the second test derives both of its yes-or-no answers from
  // it.
  Состояние состояние;
};

// Together the rows fix an order of rules. A failed status gives Нет whatever the text says; with
// a good status, 1060 still gives Нет; then RUNNING in upper case gives Работает; anything else,
// even empty text, gives НеЗапущена. For example, the English running sample gives Работает with a
// good status and Нет with a failed one.
const СлучайЗапроса случаиЗапроса[] = {
    {"работает, англ.", true, работаетEn, Состояние::Работает},
    {"остановлена, англ.", true, остановленаEn, Состояние::НеЗапущена},
    {"останавливается, англ.", true, останавливаетсяEn, Состояние::НеЗапущена},
    {"запускается, англ.", true, запускаетсяEn, Состояние::НеЗапущена},
    {"приостановлена, англ.", true, приостановленаEn, Состояние::НеЗапущена},
    // sc ends with the error number as its status.
    {"1060, англ.", false, нетEn, Состояние::Нет},
    {"права, англ.", false, отказEn, Состояние::Нет},
    {"уже запущена: ответ sc start", false, ужеРаботаетEn, Состояние::Нет},
    {"работает, рус.", true, работаетRu, Состояние::Работает},
    {"остановлена, рус.", true, остановленаRu, Состояние::НеЗапущена},
    {"останавливается, рус.", true, останавливаетсяRu, Состояние::НеЗапущена},
    {"1060, рус.", false, нетRu, Состояние::Нет},
    {"права, рус.", false, отказRu, Состояние::Нет},
    {"работает, рус., 866", true, в866(работаетRu), Состояние::Работает},
    {"остановлена, рус., 866", true, в866(остановленаRu), Состояние::НеЗапущена},
    {"1060, рус., 866", false, в866(нетRu), Состояние::Нет},
    {"работает, Wine", true, работаетWine, Состояние::Работает},
    {"остановлена, Wine", true, остановленаWine, Состояние::НеЗапущена},
    {"нет службы, Wine", false, "", Состояние::Нет},
    {"sc не запустился", false, "", Состояние::Нет},
    // The status decides even when the text looks fine.
    {"RUNNING, но код не 0", false, работаетEn, Состояние::Нет},
    {"STOPPED, но код не 0", false, остановленаEn, Состояние::Нет},
    // The number decides even when the status looks fine.
    {"1060 при коде 0", true, нетEn, Состояние::Нет},
    {"1060 при коде 0, рус.", true, нетRu, Состояние::Нет},
    {"пусто при коде 0", true, "", Состояние::НеЗапущена},
    // The state words are upper case in every language.
    {"running строчными", true, "STATE : 4  running", Состояние::НеЗапущена},
};

// EXPECT lets the loop go on after a mismatch, so one run names every wrong row.
TEST(Службы, СостояниеПоОтветуSc) {
  for (const auto &с : случаиЗапроса)
    EXPECT_EQ(sluzhby::ПоОтвету(с.успех, с.вывод), с.состояние) << с.что;
}

// Guards against the three functions drifting apart: Работает and Есть must answer as the state
// does for the same input.
TEST(Службы, РаботаетИЕстьСогласныССостоянием) {
  for (const auto &с : случаиЗапроса) {
    // True for one state only, so starting, stopping and paused services all give false.
    EXPECT_EQ(sluzhby::Работает(с.успех, с.вывод), с.состояние == Состояние::Работает) << с.что;
    // НеЗапущена is where the two answers differ: the service exists but does not run. A refused
    // query gives false here as well, so false does not prove that the service is absent.
    EXPECT_EQ(sluzhby::Есть(с.успех, с.вывод), с.состояние != Состояние::Нет) << с.что;
  }
}

// ПроПрава gets only the text, without an exit status. The rows require a match in either
// language, in any of the letter cases shown and in the middle of a longer message. A bare code 5
// is not enough, and neither is "Отказ" without the rest of the phrase.
TEST(Службы, ПроПрава) {
  const struct {
    // A std::string, so that whole sc answers and short literals can share the table.
    std::string текст;
    bool проПрава;
  } случаи[] = {
      {"Access is denied.", true},
      {"Error: Access is denied.\r\n", true},
      {отказEn, true},
      {"ACCESS IS DENIED", true},
      {"Отказано в доступе.", true},
      {отказRu, true},
      {"ОТКАЗАНО В ДОСТУПЕ", true},
      {"Для выполнения этой операции требуются права администратора.", true},
      {"Запустите от имени Администратора", true},
      {"программа wireguard.exe завершилась с кодом 1 Access is denied.", true},
      {"", false},
      {"Error: Tunnel service WireGuardTunnel$zelk does not exist", false},
      {нетEn, false},
      {нетRu, false},
      {"программа wireguard.exe завершилась с кодом 5", false},
      {"Отказ в обслуживании", false},
      {"deny", false},
  };
  // The text itself labels a failure, as these rows have no names.
  for (const auto &с : случаи) EXPECT_EQ(sluzhby::ПроПрава(с.текст), с.проПрава) << с.текст;
}

} // namespace
