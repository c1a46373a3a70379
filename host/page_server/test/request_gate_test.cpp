/*
 * Checks the two decisions made on a request before it is served: whether its Host value names
 * this server, and whether its declared body length is acceptable. The first test covers the host
 * check alone, and the second covers the combined verdict, in which a bad host outranks a bad
 * length.
 */
#include "page_server/request_gate.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

// The port must match in full: for 1420, both 142 and 14200 fail, so neither a prefix nor a longer
// number passes. Letter case in the name is ignored, but a trailing dot or space is not, and
// brackets are accepted around ::1 only.
TEST(RequestGate, OnlyOurLoopbackNamesWithOurPortAreOwnHosts) {
  const struct {
    const char* host;
    bool own;
  } cases[] = {
      {"localhost:1420", true},      {"127.0.0.1:1420", true},     {"[::1]:1420", true},
      {"LocalHost:1420", true},      {"localhost", false},         {"localhost:80", false},
      {"localhost:14200", false},    {"localhost:142", false},     {"evil.example:1420", false},
      {"localhost.:1420", false},    {"127.0.0.2:1420", false},    {"::1:1420", false},
      {"[::1]", false},              {"localhost.evil:1420", false}, {"x.localhost:1420", false},
      {"", false},                   {":1420", false},             {"localhost:1420 ", false},
      {"[localhost]:1420", false},   {"[127.0.0.1]:1420", false},  {"[::1:1420", false},
      {"::1]:1420", false},          {"[]:1420", false},           {"[:1420", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_host(c.host, 1420), c.own) << c.host;
  // The same host text changes its answer with the port argument, so 1420 cannot be built in.
  EXPECT_TRUE(is_own_host("localhost:40123", 40123));
  EXPECT_FALSE(is_own_host("localhost:1420", 40123));
}

TEST(RequestGate, JudgesTheHostFirstThenTheDeclaredBodyLength) {
  // The limit is inclusive: 65536 bytes are served and 65537 are too large. A request that
  // declares no length passes this check.
  const std::uint64_t limit = 64 * 1024;
  const struct {
    RequestHead head;
    RequestVerdict verdict;
  } cases[] = {
      {{"localhost:1420", std::nullopt}, RequestVerdict::kServe},
      {{"localhost:1420", 0}, RequestVerdict::kServe},
      {{"localhost:1420", limit}, RequestVerdict::kServe},
      {{"localhost:1420", limit + 1}, RequestVerdict::kTooLarge},
      {{"localhost:1420", std::uint64_t{1} << 30}, RequestVerdict::kTooLarge},
      {{std::nullopt, std::nullopt}, RequestVerdict::kMisdirected},
      {{"rebound.example:1420", std::uint64_t{1} << 30}, RequestVerdict::kMisdirected},
  };
  // In the failure text an absent length prints as 0, the same as a declared 0.
  for (const auto& c : cases)
    EXPECT_EQ(judge_request(c.head, 1420, limit), c.verdict)
        << (c.head.host ? *c.head.host : "<no host>") << " " << c.head.content_length.value_or(0);
}

}  // namespace
}  // namespace tessellon
