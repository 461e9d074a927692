// The connection mark "podklyucheno.metka": the moment the tunnel was first
// seen up in this connection, kept across tray restarts while it stays up.
#pragma once

#include <chrono>
#include <optional>
#include <string>

std::string путьМеткиПодключения();
// Writes the current time unless a mark is there: the first moment stays.
void отметитьПодключение();
// Removes the mark; errors are ignored.
void снятьОтметкуПодключения();
// How long the connection has held, when the mark tells.
std::optional<std::chrono::seconds> держитсяС();
