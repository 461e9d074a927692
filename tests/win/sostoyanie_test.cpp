/*
 * Checks that the key line follows the active service: a placeholder without a pair, then the
 * key's first 12 characters and the generation.
 */
#include "sostoyanie.h"

#include <gtest/gtest.h>

namespace {

TEST(Состояние, СвойКлюч) {
  State s;
  s.ActiveUsi = 3;
  EXPECT_EQ(строкаКлюча(s), "Свой ключ: ещё не создан — появится при первом подключении\n");
  s.Pairs[3].DevicePub = "mSPMg+W0i1V4hV7Hm0K0cO2GnCKjHsCsu4VvfR5eS0Y=";
  s.Pairs[3].Generation = 4;
  EXPECT_EQ(строкаКлюча(s), "Свой ключ: mSPMg+W0i1V4…, поколение 4\n");
}

} // namespace
