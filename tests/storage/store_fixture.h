#pragma once
// A store opened on a fresh file for each test: what the record's store tests
// start from.
#include <gtest/gtest.h>

#include <string>

#include "roster_store.h"
#include "storage_support.h"

namespace quilvane::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<BoardStorePtr> opened = openStore(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = std::move(opened).value();
  }

  TempFolder folder;
  std::string path = folder.file("quilvane.sqlite");
  BoardStorePtr store;
};

}  // namespace quilvane::testing
