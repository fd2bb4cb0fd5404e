// The record an in-place rewrite keeps, and the rule that tells a file a
// kill tore from one another program changed since.
#include "base/kept_rewrite.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavlik {
namespace {

// The new contents written over the old up to byte k; room reserved for
// the longer of the two first (the old contents then end in zeros).
std::string WrittenUpTo(const std::string& old, const std::string& fresh, std::size_t k,
                        bool roomReserved = true) {
  std::string file = old;
  if (roomReserved && file.size() < fresh.size()) file.resize(fresh.size(), '\0');
  if (file.size() < k) file.resize(k, '\0');
  file.replace(0, k, fresh.substr(0, k));
  return file;
}

TEST(KeptRewrite, TellsATornFileFromALaterChange) {
  const std::string old = "Ann 1\r\nBo 2\r\nCy 3\r\n";
  const std::string longer = "Ann 1\r\nBo 2\r\nCy 3\r\nDi 4\r\nEd 5\r\n";
  const std::string shorter = "Bo 2\r\nCy 3\r\n";
  const std::string tornLonger = WrittenUpTo(old, longer, 24);
  const std::string tornShorter = WrittenUpTo(old, shorter, 6);
  struct Case {
    const char* what;
    std::string fresh;
    std::optional<std::string> now;
    RewriteLeft left;
  };
  const Case cases[] = {
      {"the new contents", longer, longer, RewriteLeft::Finished},
      {"the old contents", longer, old, RewriteLeft::NotBegun},
      {"the room reserved, nothing written", longer, WrittenUpTo(old, longer, 0),
       RewriteLeft::Torn},
      {"the new contents cut short", longer, tornLonger, RewriteLeft::Torn},
      {"cut short, no room reserved", longer, WrittenUpTo(old, longer, 24, false),
       RewriteLeft::Torn},
      {"shorter new contents over the start of the old", shorter, tornShorter,
       RewriteLeft::Torn},
      {"shorter new contents whole, not cut to length", shorter,
       WrittenUpTo(old, shorter, shorter.size()), RewriteLeft::Torn},
      {"a line appended to a torn file", longer, tornLonger + "Fay 6\r\n",
       RewriteLeft::Changed},
      {"a line appended to the old tail", shorter, tornShorter + "Fay 6\r\n",
       RewriteLeft::Changed},
      {"an import into a torn file", shorter, tornShorter + "Gus 7\r\nHal 8\r\n",
       RewriteLeft::Changed},
      {"one character of the old tail changed", shorter,
       tornShorter.substr(0, tornShorter.size() - 3) + "X\r\n", RewriteLeft::Changed},
      {"a torn file cut shorter by hand", shorter, tornShorter.substr(0, 8),
       RewriteLeft::Changed},
      {"emptied", shorter, std::string(), RewriteLeft::Changed},
      {"gone", shorter, std::nullopt, RewriteLeft::Changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<KeptRewrite> kept =
        ParseKeptRewrite(KeptRewriteHead("/lists/tavlik.lst", old) + c.fresh);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->path, "/lists/tavlik.lst");
    EXPECT_EQ(kept->old, old);
    EXPECT_EQ(kept->fresh, c.fresh);
    EXPECT_EQ(JudgeRewrite(*kept, c.now), c.left);
  }
}

// A record of an earlier version holds only a fingerprint of the old
// contents: a file that is neither is taken as changed, never mended.
TEST(KeptRewrite, AnEarlierRecordMendsNothing) {
  const std::string old = "Ann 1\r\n";
  const std::string fresh = "Ann 1\r\nBo 2\r\n";
  const std::optional<KeptRewrite> kept = ParseKeptRewrite(
      "tavlik in-place rewrite\n/lists/tavlik.lst\n" + ContentsMark(old) + "\n" + fresh);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->old);
  EXPECT_EQ(JudgeRewrite(*kept, fresh), RewriteLeft::Finished);
  EXPECT_EQ(JudgeRewrite(*kept, old), RewriteLeft::NotBegun);
  EXPECT_EQ(JudgeRewrite(*kept, WrittenUpTo(old, fresh, 9)), RewriteLeft::Changed);
}

TEST(KeptRewrite, ADamagedRecordIsNone) {
  for (const std::string bytes :
       {"", "tavlik in-place rewrite 2\n/p\n", "tavlik in-place rewrite 2\n/p\n9\nshort",
        "tavlik in-place rewrite 2\n/p\nx1\n", "something else\n/p\n1\nab"}) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(ParseKeptRewrite(bytes));
  }
}

}  // namespace
}  // namespace tavlik
