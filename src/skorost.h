// The speed test of the link through the tunnel.
#pragma once

#include <cstdint>

// The time of one health request to the service, in nanoseconds; 0 when it failed.
std::int64_t замерЗадержки();
