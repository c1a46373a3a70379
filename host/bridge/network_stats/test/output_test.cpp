/*
 * Feeds fixed text to the nettop output readers and compares whole records, without starting a
 * tool. The tests go from a single counter through the host record and the program list to the
 * JSON form. Most cases are malformed or borderline lines, which fix what is skipped, what reads
 * as 0 and what is kept.
 */
#include "bridge/network_stats/nettop_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tessellon::bridge::network_stats {
namespace {

const std::string kHeader = "time,process,interface,state,bytes_in,bytes_out\n";

TEST(NetworkStatsOutput, ReadsCounters) {
  // The largest 64-bit value must survive and the next one must give 0, not wrap or stick at the
  // maximum. One plus is dropped, so "++1" still has a sign in front and fails.
  const struct {
    std::string field;
    std::uint64_t value;
  } cases[] = {
      {"0", 0},
      {"12", 12},
      {"+12", 12},
      {"007", 7},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", 0},   // 2^64
      {"123456789012345678901", 0},  // 21 digits
      {"-1", 0},
      {"", 0},
      {"+", 0},
      {"++1", 0},
      {"1 ", 0},
      {" 1", 0},
      {"1.5", 0},
      {"0x10", 0},
      {"\xd9\xa1", 0},  // ARABIC-INDIC DIGIT ONE: not ASCII
  };
  // The brackets make empty fields and stray spaces visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(read_counter(c.field), c.value) << "[" << c.field << "]";
}

TEST(NetworkStatsOutput, HostRecordTakesFirstLineWithSixFields) {
  const struct {
    std::string name, output;
    NetworkStats expected;
  } cases[] = {
      {"empty output", "", {0, 0, "tessellon.77"}},
      {"header only", kHeader, {0, 0, "tessellon.77"}},
      {"five fields are skipped", kHeader + "t,short.77,,,5\nt,tessellon.77,,,10,20\n", {10, 20, "tessellon.77"}},
      {"eight fields are used", kHeader + "t,tessellon.77,en0,up,10,20,30,40\n", {10, 20, "tessellon.77"}},
      {"first line wins", kHeader + "t,a.1,,,1,2\nt,b.2,,,3,4\n", {1, 2, "a.1"}},
      {"even with zero counters", kHeader + "t,a.1,,,0,0\nt,b.2,,,3,4\n", {0, 0, "a.1"}},
      {"bad counters read 0", kHeader + "t,a.1,,,-1,1.5\n", {0, 0, "a.1"}},
      {"CRLF lines", "h\r\nt,a.1,,,1,2\r\n", {1, 2, "a.1"}},
      {"only one CR goes", "h\nt,a.1,,,1,2\r\r\n", {1, 0, "a.1"}},
      {"no final line feed", "h\nt,a.1,,,1,+2", {1, 2, "a.1"}},
      {"header never counts", "t,a.1,,,1,2\n", {0, 0, "tessellon.77"}},
      {"invalid UTF-8 in the name", kHeader + "t,a\xff.1,,,1,2\n", {1, 2, "a\xef\xbf\xbd.1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(own_stats(c.output, 77), c.expected) << c.name;
}

TEST(NetworkStatsOutput, ProgramRecordsKeepOurNamesWithTraffic) {
  // The line with "tessel,lon.17" shifts its columns: the name is "tessel" and the counters are 0
  // and 4, so it has traffic and falls out by name. "-5" and "+0" both read as 0, which drops that
  // line before its name is looked at.
  const std::string output = kHeader +
                             "t,tessellon.10,,,100,200\n"
                             "t,TESSELLON.11,,,1,0\n"            // capitals match and stay
                             "t,tessellon.12,,,0,0\n"            // no traffic
                             "t,tessellon.13,,,-5,+0\n"          // malformed: reads as no traffic
                             "t,com.apple.WebKit.Networking.14,,,7,8\n"
                             "t,firefox.15,,,9,9\n"
                             "t,com.apple.WEB\xe2\x84\xaaIT.16,,,3,3\n"  // KELVIN SIGN lower-cases to "k"
                             "t,tessel,lon.17,,,4,4\n"           // seven fields: name is field 1 only
                             "t,tessellon.18,,,5\n"              // five fields
                             "t,x,,,1,2,tessellon\n";            // the word outside field 1
  const std::vector<NetworkStats> expected = {
      {100, 200, "tessellon.10"},
      {1, 0, "TESSELLON.11"},
      {7, 8, "com.apple.WebKit.Networking.14"},
      {3, 3, "com.apple.WEB\xe2\x84\xaaIT.16"},
  };
  // The callback agrees to any pid, yet firefox.15 stays out: ancestry is asked about helper names
  // alone.
  EXPECT_EQ(program_stats(output, [](pid_t) { return true; }), expected);
  EXPECT_TRUE(program_stats(kHeader, [](pid_t) { return true; }).empty());
}

TEST(NetworkStatsOutput, JsonKeysInOrder) {
  // The maximum must print in full as an unsigned integer, neither negative nor rounded as a
  // floating-point number would be.
  EXPECT_EQ(to_json(NetworkStats{18446744073709551615u, 2, "tessellon.1"}).dump(),
            R"({"bytes_in":18446744073709551615,"bytes_out":2,"process_name":"tessellon.1"})");
}

}  // namespace
}  // namespace tessellon::bridge::network_stats
