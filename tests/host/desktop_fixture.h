#pragma once
// The Desktop service over a real store on a temporary file and the fake
// shell: what the service and export tests start from.
#include <gtest/gtest.h>

#include "desktop_service.h"
#include "fake_shell.h"
#include "roster_store.h"

namespace quilvane::testing {

class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = openStore(dir / "quilvane.sqlite");
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = std::move(opened).value();
    desktop.db = store.get();
    desktop.directory = dir.path();
    desktop.app = &app;
    desktop.window = &app.window;
  }

  TempDir dir;
  BoardStorePtr store;
  FakeApplication app;
  Desktop desktop;
};

}  // namespace quilvane::testing
