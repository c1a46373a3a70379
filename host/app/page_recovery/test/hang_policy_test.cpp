#include "app/page_recovery/hang_policy.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

using Action = HangPolicy::Action;
using std::chrono::seconds;

const HangPolicy::Clock::time_point t0{seconds(1000)};

TEST(HangPolicy, AsksAgainOnlyAfterAnAnswerAndAPause) {
  HangPolicy policy;
  EXPECT_EQ(policy.on_tick(t0), Action::kProbe);
  EXPECT_EQ(policy.on_tick(t0 + seconds(1)), Action::kWait) << "one question at a time";
  policy.on_answer();
  EXPECT_EQ(policy.on_tick(t0 + seconds(4)), Action::kWait) << "the pause counts from the question answered";
  EXPECT_EQ(policy.on_tick(t0 + seconds(5)), Action::kProbe);
}

TEST(HangPolicy, EndsTheProcessOnceAQuestionWaitsForTheLimit) {
  HangPolicy policy;
  ASSERT_EQ(policy.on_tick(t0), Action::kProbe);
  EXPECT_EQ(policy.on_tick(t0 + seconds(29)), Action::kWait) << "slow is not stuck";
  EXPECT_EQ(policy.asked_at(), t0);
  EXPECT_EQ(policy.on_tick(t0 + seconds(30)), Action::kEndProcess);
  EXPECT_EQ(policy.asked_at(), std::nullopt);
  EXPECT_EQ(policy.on_tick(t0 + seconds(31)), Action::kProbe) << "the next process is asked at once";
}

TEST(HangPolicy, AnAnswerJustInTimeAndALostProcessBothClearTheQuestion) {
  HangPolicy answered;
  ASSERT_EQ(answered.on_tick(t0), Action::kProbe);
  answered.on_answer();
  EXPECT_EQ(answered.on_tick(t0 + seconds(30)), Action::kProbe);

  HangPolicy lost;
  ASSERT_EQ(lost.on_tick(t0), Action::kProbe);
  lost.on_process_gone();
  EXPECT_EQ(lost.on_tick(t0 + seconds(40)), Action::kProbe) << "a crashed process's question is not held against the next";
  lost.on_answer();
  lost.on_answer();
  EXPECT_EQ(lost.on_tick(t0 + seconds(41)), Action::kWait);
}

TEST(HangPolicy, APageWaitingForTheUserInADialogIsNotStuck) {
  HangPolicy policy;
  ASSERT_EQ(policy.on_tick(t0), Action::kProbe);
  policy.on_dialog_shown();
  EXPECT_EQ(policy.on_tick(t0 + seconds(600)), Action::kWait);
  policy.on_answer();  // the dialog was closed and the page runs again
  EXPECT_EQ(policy.on_tick(t0 + seconds(605)), Action::kProbe);
  EXPECT_EQ(policy.on_tick(t0 + seconds(635)), Action::kEndProcess) << "the next hang counts again";
}

TEST(HangPolicy, KeepsTheLimitsItIsGiven) {
  HangPolicy policy({.probe_every = seconds(1), .unanswered_limit = seconds(3)});
  ASSERT_EQ(policy.on_tick(t0), Action::kProbe);
  policy.on_answer();
  EXPECT_EQ(policy.on_tick(t0 + seconds(1)), Action::kProbe);
  EXPECT_EQ(policy.on_tick(t0 + seconds(3)), Action::kWait);
  EXPECT_EQ(policy.on_tick(t0 + seconds(4)), Action::kEndProcess);
}

}  // namespace
}  // namespace tessellon
