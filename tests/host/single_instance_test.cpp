#include "single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "fake_shell.h"

namespace quilvane {
namespace {

using testing::TempDir;

TEST(SingleInstance, ALaterStartOnTheFolderReachesTheHolderAndGetsNoClaim) {
  TempDir dir;
  Result<InstanceClaim> first = claimDataFolder(dir.path());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first.value().claim);
  std::atomic<int> asked = 0;
  first.value().claim->onActivate([&] { ++asked; });

  Result<InstanceClaim> second = claimDataFolder(dir.path());
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second.value().claim);
  EXPECT_TRUE(second.value().activated);
  EXPECT_EQ(asked, 1);

  // The same folder under another spelling is the same folder.
  Result<InstanceClaim> spelled = claimDataFolder(dir.path() + "/./");
  ASSERT_TRUE(spelled.ok()) << spelled.error();
  EXPECT_FALSE(spelled.value().claim);
  EXPECT_EQ(asked, 2);

  // Another folder is claimed on its own.
  TempDir other;
  Result<InstanceClaim> elsewhere = claimDataFolder(other.path());
  ASSERT_TRUE(elsewhere.ok()) << elsewhere.error();
  EXPECT_TRUE(elsewhere.value().claim);
  EXPECT_EQ(asked, 2);

  // Once the holder is gone the folder is free again.
  first.value().claim.reset();
  Result<InstanceClaim> after = claimDataFolder(dir.path());
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_TRUE(after.value().claim);
}

TEST(SingleInstance, AFolderThatCannotHoldTheLockFails) {
  TempDir dir;
  const Result<InstanceClaim> missing = claimDataFolder(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("quilvane.lock"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace quilvane
