// Malformed arguments are refused before the secret store is asked anything; these run
// without any bus.
#include <gtest/gtest.h>

#include <string>

#include "answer_recorder.h"
#include "bridge/token_store/token_commands.h"

namespace tessellon::bridge {
namespace {

using nlohmann::json;
using testing::AnswerRecorder;

enum class Which { get, set, remove };

// One row of the table: a command, its arguments and the exact refusal text expected.
struct BadArguments {
  const char* name;
  Which command;
  json args;
  const char* refusal;
};

// Goes through the public command functions, so the rows also cover the order in which these check
// their arguments.
void call(Which command, const json& args, ReplyCallback done) {
  switch (command) {
    case Which::get: return get_stored_token(args, std::move(done));
    case Which::set: return set_stored_token(args, std::move(done));
    case Which::remove: return remove_stored_token(args, std::move(done));
  }
}

class TokenArgumentsTest : public ::testing::TestWithParam<BadArguments> {};

// The recorder is read right after the call, with no waiting: an answer that came later, from the
// store, would fail the first check.
TEST_P(TokenArgumentsTest, IsRefusedAtOnceWithoutEchoingTheValue) {
  const BadArguments& c = GetParam();
  AnswerRecorder answer;
  call(c.command, c.args, answer.callback());

  ASSERT_EQ(answer.calls(), 1) << "refused before the call returns";
  EXPECT_FALSE(answer.result().ok);
  EXPECT_EQ(answer.result().error, c.refusal);
  // Rows that carry a text value use "hunter2" for it, so finding it in the refusal means that the
  // value was echoed.
  EXPECT_EQ(answer.result().error.find("hunter2"), std::string::npos);
}

// The length keeps the embedded NUL; built from the literal alone, the string would end after
// "ab".
const std::string kWithNul("ab\0cd", 5);

// Refusals are compared in full, so a change of wording in token_arguments.cpp has to be repeated
// here. Absent and null are different cases: without a key the answer is "Missing argument: key",
// while a key of null gives "Argument key must be text". Nested braces of name and value pairs
// become JSON objects, which is why the array row asks for json::array explicitly.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenArgumentsTest,
    ::testing::Values(
        BadArguments{"GetNoKey", Which::get, json::object(), "Missing argument: key"},
        BadArguments{"RemoveNoKey", Which::remove, {{"value", "hunter2"}}, "Missing argument: key"},
        BadArguments{"NotAnObject", Which::get, json::array({"key"}),
                     "Arguments must be a JSON object"},
        BadArguments{"NullArguments", Which::remove, nullptr, "Arguments must be a JSON object"},
        BadArguments{"NumericKey", Which::get, {{"key", 7}}, "Argument key must be text"},
        BadArguments{"NullKey", Which::remove, {{"key", nullptr}}, "Argument key must be text"},
        BadArguments{"EmptyKey", Which::set, {{"key", ""}, {"value", "hunter2"}},
                     "Argument key must not be empty"},
        BadArguments{"KeyWithNul", Which::get, {{"key", kWithNul}},
                     "Argument key must not contain NUL characters"},
        BadArguments{"KeyNotUtf8", Which::remove, {{"key", std::string("k\xff\xfe")}},
                     "Argument key must be valid UTF-8 text"},
        BadArguments{"SetNoValue", Which::set, {{"key", "twitch_access_token"}},
                     "Missing argument: value"},
        BadArguments{"NumericValue", Which::set, {{"key", "twitch_access_token"}, {"value", 42}},
                     "Argument value must be text"},
        BadArguments{"NullValue", Which::set, {{"key", "twitch_access_token"}, {"value", nullptr}},
                     "Argument value must be text"},
        BadArguments{"ObjectValue", Which::set,
                     {{"key", "twitch_access_token"}, {"value", {{"token", "hunter2"}}}},
                     "Argument value must be text"},
        BadArguments{"ValueWithNul", Which::set,
                     {{"key", "twitch_access_token"}, {"value", "hunter2" + kWithNul}},
                     "Argument value must not contain NUL characters"},
        BadArguments{"KeyCheckedBeforeValue", Which::set, {{"key", 1}, {"value", "hunter2"}},
                     "Argument key must be text"}),
    [](const ::testing::TestParamInfo<BadArguments>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessellon::bridge
