// Telemetry: events, the statistics loop, and the upload of the cloud copy of
// the journal. All of it is fire-and-forget.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Sends one event in the background and returns at once.
void событие(const std::string &уровень, const std::string &имя, const std::string &подробности,
             std::int64_t usi);
// The same on the calling task, for a command that ends soon after: a task
// of its own would end with the process.
void событиеСразу(const std::string &уровень, const std::string &имя,
                  const std::string &подробности, std::int64_t usi);
nlohmann::json телоСобытия(const std::string &уровень, const std::string &имя,
                           const std::string &подробности, std::int64_t usi);

// The computer's model as the statistics report it: system and architecture.
std::string модельКомпьютера();

// The statistics body; quality is "ok", "мимо" or absent.
nlohmann::json телоОтчёта(bool up, std::int64_t usi, bool final, bool автозапуск,
                          const std::optional<std::string> &качество);
// One pass of the statistics loop; was-up carries over between passes. The
// probes tell whether the tunnel runs and whether autostart is on.
void проходОтчёта(bool &былПоднят, const std::function<bool()> &туннельРаботает,
                  const std::function<bool()> &автозапускВключён);
// On the process's schedule: a pass at once, then 60 seconds after each pass's end.
void отчёты(std::function<bool()> туннельРаботает, std::function<bool()> автозапускВключён);

// The log body of one batch of journal lines under an event name; shared with
// the helper service's journal, which sends the same body without usi.
nlohmann::json телоЛога(const std::string &имя, const std::vector<std::string> &пакет);
// The cloud log body of one batch of journal lines.
nlohmann::json телоЖурнала(const std::vector<std::string> &пакет, std::int64_t usi);
// Ships and empties the cloud buffer. From fatal's own flush a state file that
// cannot be read is not a second fatal: the lines go without a token.
void слитьЛогВОблако(bool изФатальной = false);
