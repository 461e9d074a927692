// The hidden sub-commands this executable runs when started elevated for the
// tunnel: "tunnel-install" and "tunnel-remove". Their exit codes: 0 success,
// 1 failure, 3 the old service is still marked for deletion.
#pragma once

#include <string>

// The result of a removal as the output of "sc delete" tells it (and whether
// the service is still there, when the output says nothing).
int кодУдаления(const std::string &вывод, bool службаОсталась);
int снятьСлужбу();
int поставитьСлужбу(const std::string &путь);
