// Moving the chosen service to another entry point of the provider.
#pragma once

// Asks the server for another entry and reconnects through it.
void команда_сменить_вход();
