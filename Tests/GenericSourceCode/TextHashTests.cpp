// TextHashTests.cpp - a text hashed in pieces hashes as the joined text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "QxTextHash.h"

namespace {

// A key is looked up in pieces and stored whole: the hash must not see where
// the pieces meet, whatever their lengths; a text one character shorter
// hashes otherwise.
TEST(TextHashTest, PiecesHashAsTheirJoinedText) {
  std::u16string text;
  for (int i = 0; i < 40; ++i) text.push_back(static_cast<char16_t>(u'A' + (i * 7) % 26 + (i % 5 == 0 ? 0x100 : 0)));
  for (size_t n = 0; n <= text.size(); ++n) {
    const std::u16string_view whole(text.data(), n);
    const size_t joined = CQxTextHash::Of(whole);
    for (size_t i = 0; i <= n; ++i)
      for (size_t j = i; j <= n; ++j) {
        CQxTextHash pieces;
        pieces.Add(whole.substr(0, i));
        pieces.Add(whole.substr(i, j - i));
        pieces.Add(whole.substr(j));
        ASSERT_EQ(pieces.Finish(), joined) << n << " split at " << i << " and " << j;
      }
    if (n > 0) {
      EXPECT_NE(CQxTextHash::Of(whole.substr(0, n - 1)), joined) << n;
    }
  }
}

// Texts that differ in one character, or only in where a zero stands, hash
// apart: the caches key an application and a POV as the two joined by a zero.
TEST(TextHashTest, NeighbouringTextsHashApart) {
  const std::u16string_view texts[] = {u"A#Sales", u"A#Salet", u"B#Sales", u"A#Sales ", std::u16string_view(u"F\0A#x", 5),
                                       std::u16string_view(u"FA\0#x", 5), u"", std::u16string_view(u"\0", 1)};
  for (const auto& a : texts)
    for (const auto& b : texts)
      if (a != b) {
        EXPECT_NE(CQxTextHash::Of(a), CQxTextHash::Of(b));
      }
}

}  // namespace
